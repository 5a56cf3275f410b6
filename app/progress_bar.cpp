// The progress bar's exact range and position, the range measured only when needed, and
// its painting.
#include "app/progress_bar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>

#include <algorithm>

namespace keyw {

ProgressBar::ProgressBar(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProgressBar::SetMax(long long max) {
  // Settles a waiting measurement first; left pending, it would run later and overwrite the range
  // set here.
  Measure();
  max_ = std::max(0LL, max);
  // A lower range pulls the position down with it; a higher one leaves it alone.
  position_ = std::min(position_, max_);
}

void ProgressBar::SetPosition(long long position) {
  Measure();
  position_ = std::clamp(position, 0LL, max_);
}

// Replaces a range still waiting, which then is never measured.
void ProgressBar::SetWalkedRangeLater(std::function<long long()> measure) { measure_ = std::move(measure); }

void ProgressBar::Measure() const {
  if (!measure_) return;
  // Taken out and cleared before the call, so a callback that reads the bar returns at the check
  // above instead of recursing.
  const std::function<long long()> measure = std::move(measure_);
  measure_ = nullptr;
  max_ = std::max(0LL, measure());
  // A range of 5 leaves position 4; 0 leaves 0.
  position_ = max_ > 0 ? max_ - 1 : 0;
}

long long ProgressBar::Max() const {
  Measure();
  return max_;
}

long long ProgressBar::Position() const {
  Measure();
  return position_;
}

void ProgressBar::Sync() {
  Measure();
  // The shown values start at -1, which neither value can be, so the first call schedules a paint.
  if (shown_max_ == max_ && shown_position_ == position_) return;
  shown_max_ = max_;
  shown_position_ = position_;
  update();
}

void ProgressBar::paintEvent(QPaintEvent*) {
  Measure();
  QStyleOptionProgressBar option;
  option.initFrom(this);
  // The style takes an int range; long ranges are drawn scaled.
  constexpr long long kLimit = 1LL << 30;
  // The + 1 keeps the quotient within kLimit: 3 * 2^30 gives scale 4 and maximum 805306368.
  const long long scale = max_ > kLimit ? max_ / kLimit + 1 : 1;
  option.minimum = 0;
  // At least 1, since a range of 0 to 0 draws as busy.
  option.maximum = static_cast<int>(std::max(1LL, max_ / scale));
  option.progress = static_cast<int>(position_ / scale);
  option.textVisible = false;
  option.state |= QStyle::State_Horizontal;
  QPainter painter(this);
  style()->drawControl(QStyle::CE_ProgressBar, &option, &painter, this);
}

}  // namespace keyw
