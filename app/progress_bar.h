// The progress bar: holds its range and position exactly and repaints only when the
// window lets it.
#pragma once

#include <QWidget>

#include <functional>

namespace keyw {

// A horizontal progress bar that holds its range and position exactly (a range of 0
// included, where Qt's own bar would turn into a busy indicator). Setting them costs
// nothing on screen; Sync() schedules a repaint when what it shows has changed, so a bar
// moved on every pass of a loop is painted only when the loop lets the window paint.
class ProgressBar : public QWidget {
  Q_OBJECT
 public:
  explicit ProgressBar(QWidget* parent = nullptr);
  void SetMax(long long max);
  void SetPosition(long long position);
  // As SetMax(range) and then, for a range above 0, SetPosition(range - 1), with the
  // range measured only once something looks at the bar or moves it: a bar moved file
  // after file shows few of its ranges, and some cost work to measure.
  void SetWalkedRangeLater(std::function<long long()> measure);
  long long Max() const;
  long long Position() const;
  void Sync();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Measure() const;

  mutable std::function<long long()> measure_;  // set while a walked range waits
  mutable long long max_ = 100;
  mutable long long position_ = 0;
  long long shown_max_ = -1;
  long long shown_position_ = -1;
};

}  // namespace keyw
