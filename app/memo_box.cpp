// The memo: its line starts, the lazy layout of long lines in pieces, scrolling, the caret
// and the selection, and the events that tell screen readers of changes (what they read
// of the memo is in memo_box_accessible.cpp).
#include "app/memo_box.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <climits>

#include "app/memo_box_accessible.h"

namespace keyw {

// Shows a text by laying out only what the view needs. A position maps to a line, then to a piece
// of that line, then to a wrapped row in the piece; Layout() makes a piece's rows on demand and
// keeps them in pieces_. The view hangs on top_, the first row shown, and painting, hit testing
// and scrolling start from there. Keys and mouse move anchor_ and caret_, whose span is the
// selection. The constructor sets an empty text so that text_ can be read from then on, and
// CheckWidth() has to run before a stored row number is used.
struct MemoBox::Piece {
  // Positions in the layout count from the piece's start: add PieceStart() to get a text position,
  // subtract it to come back.
  QTextLayout layout;
  // The sum of the row heights, by which paintEvent steps down to the next piece.
  qreal height = 0;
};

namespace {
bool IsBlank(QChar c) { return c.isSpace(); }
// Marks count as word characters, so a combining accent does not split the word it stands in.
bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c.isMark() || c == u'_'; }
}  // namespace

// Takes the anchor and caret from before a change and compares them with the members, which must
// already hold the new values. Extending 3..7 to 3..9 sends a selection event and a caret event;
// moving the caret with nothing selected before or after sends the caret event alone.
void MemoBox::Announce(qsizetype old_anchor, qsizetype old_caret) {
  if (!QAccessible::isActive()) return;
  const qsizetype old_start = std::min(old_anchor, old_caret);
  const qsizetype old_end = std::max(old_anchor, old_caret);
  const bool had = old_start != old_end;
  const bool has = selectionStart() != selectionEnd();
  // The ends are compared in sorted order, so swapping anchor and caret over the same span is no
  // change of selection. An empty span counts only when the other one is not empty, which is how a
  // selection's removal gets told.
  if ((had || has) && (old_start != selectionStart() || old_end != selectionEnd())) {
    QAccessibleTextSelectionEvent event(this, ToOffset(selectionStart()), ToOffset(selectionEnd()));
    event.setCursorPosition(ToOffset(caret_));
    QAccessible::updateAccessibility(&event);
  }
  if (old_caret != caret_) {
    QAccessibleTextCursorEvent event(this, ToOffset(caret_));
    QAccessible::updateAccessibility(&event);
  }
}

MemoBox::MemoBox(QWidget* parent)
    : QAbstractScrollArea(parent), blink_(new QTimer(this)), drag_scroll_(new QTimer(this)) {
  // A function-local static runs its initializer once, so the factory is installed with the first
  // memo and not again for later ones.
  static const bool accessible_installed = [] {
    QAccessible::installFactory(&MemoBoxAccessibleFactory);
    return true;
  }();
  (void)accessible_installed;
  // A bar that is there at all times keeps the wrap width independent of the text's length; one
  // that came and went would change the width and force a new layout. No horizontal bar is needed,
  // since rows wrap to the viewport.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::WheelFocus);
  setAttribute(Qt::WA_KeyCompression);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  // paintEvent draws text and caret only and relies on this fill for the background.
  viewport()->setAutoFillBackground(true);
  connect(blink_, &QTimer::timeout, this, [this] {
    caret_shown_ = !caret_shown_;
    viewport()->update();
  });
  drag_scroll_->setInterval(50);
  connect(drag_scroll_, &QTimer::timeout, this, &MemoBox::AutoScroll);
  // The bar's arrows and page steps scroll by rows, not by the bar's own units.
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
    int rows = 0;
    // One row less than fits, so a page step keeps a row of the old view in sight: with room for
    // 20 rows it moves 19.
    const int page = std::max(1, static_cast<int>((viewport()->height() - 2 * kMargin) / fontMetrics().lineSpacing()) - 1);
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd: rows = 1; break;
      case QAbstractSlider::SliderSingleStepSub: rows = -1; break;
      case QAbstractSlider::SliderPageStepAdd: rows = page; break;
      case QAbstractSlider::SliderPageStepSub: rows = -page; break;
      default: return;
    }
    ScrollRows(rows);
    // The slider has already put its own step into the slider position when this signal arrives,
    // and takes that position as its value afterwards. Setting it to the top row's value replaces
    // that step, also when the view was at its end and did not move.
    verticalScrollBar()->setSliderPosition(BarValue(top_));
  });
  // Gives text_ an object and sets the bar, so no method has to check for a missing text.
  SetText(QString());
}

// Defined here because destroying the stored pieces needs the complete Piece type.
MemoBox::~MemoBox() = default;

namespace {

// A text held whole, with the start of every line.
class StringMemoText final : public MemoText {
 public:
  // Fills just one of the two vectors, each with 0 as its first start, so an empty text still has
  // one line and an empty starts64_ tells the other methods to read starts32_. For "ab\ncd" the
  // starts are 0 and 3; a text ending in a break gets a last, empty line that starts at Size().
  explicit StringMemoText(QString text) : text_(std::move(text)) {
    // Counted first, so the line starts take exactly their room.
    const QStringView view(text_);
    size_t breaks = 0;
    for (qsizetype at = view.indexOf(u'\n'); at >= 0; at = view.indexOf(u'\n', at + 1)) ++breaks;
    const auto fill = [&view, breaks](auto& starts) {
      starts.reserve(breaks + 1);
      starts.push_back(0);
      for (qsizetype at = view.indexOf(u'\n'); at >= 0; at = view.indexOf(u'\n', at + 1)) starts.push_back(at + 1);
    };
    // The largest start is the text's size, after a final break, so below this limit each start
    // fits 32 bits and takes half the memory.
    if (text_.size() < static_cast<qsizetype>(UINT32_MAX)) {
      fill(starts32_);
    } else {
      fill(starts64_);
    }
  }
  qsizetype Size() const override { return text_.size(); }
  qsizetype LineCount() const override {
    return starts64_.empty() ? static_cast<qsizetype>(starts32_.size()) : static_cast<qsizetype>(starts64_.size());
  }
  qsizetype LineStart(qsizetype line) const override {
    return starts64_.empty() ? static_cast<qsizetype>(starts32_[static_cast<size_t>(line)])
                             : starts64_[static_cast<size_t>(line)];
  }
  qsizetype LineOf(qsizetype position) const override {
    if (starts64_.empty()) {
      const auto it = std::upper_bound(starts32_.begin(), starts32_.end(), static_cast<uint32_t>(position));
      return static_cast<qsizetype>(it - starts32_.begin()) - 1;
    }
    const auto it = std::upper_bound(starts64_.begin(), starts64_.end(), position);
    return static_cast<qsizetype>(it - starts64_.begin()) - 1;
  }
  QString Mid(qsizetype position, qsizetype length) const override { return text_.mid(position, length); }
  const QString& Whole() const { return text_; }

 private:
  QString text_;
  std::vector<uint32_t> starts32_;   // line starts while the text is short enough
  std::vector<qsizetype> starts64_;  // line starts of a longer text
};

}  // namespace

void MemoBox::SetText(QString text) {
  const std::shared_ptr<const MemoText> old = std::move(text_);
  text_.reset();  // the old line starts go before the new ones are made
  auto held = std::make_shared<StringMemoText>(std::move(text));
  // An assistive technology is told of a change with both texts, when they are small.
  const auto* old_string = dynamic_cast<const StringMemoText*>(old.get());
  // False on the constructor's call, when there is no old text and the cast of a null pointer
  // gives null, and also when the old text was another kind of MemoText.
  const bool announce_texts =
      old_string != nullptr && old_string->Size() + held->Size() <= kAnnouncedTextChars;
  const QString old_text = announce_texts ? old_string->Whole() : QString();
  const QString new_text = announce_texts ? held->Whole() : QString();
  // The callee gets pointers to these local strings and uses them only during the call.
  SetText(std::shared_ptr<const MemoText>(std::move(held)), announce_texts ? &old_text : nullptr,
          announce_texts ? &new_text : nullptr);
}

// For a text that is not held as one string, such as one read a line at a time. With no texts to
// pass on, only the caret's return to the start is announced.
void MemoBox::SetText(std::shared_ptr<const MemoText> text) { SetText(std::move(text), nullptr, nullptr); }

// Both other overloads end here. What was derived from the old text (pieces, top row, selection,
// remembered x, bar scale) is reset before UpdateBar(), which already lays out the end of the new
// text to find the bar's range.
void MemoBox::SetText(std::shared_ptr<const MemoText> text, const QString* old_text, const QString* new_text) {
  text_ = std::move(text);
  pieces_.clear();
  // No wrap width equals -1, as WrapWidth() is at least 1, so the next CheckWidth() takes the
  // width afresh.
  laid_out_width_ = -1;
  top_ = RowPos{{0, 0}, 0};
  anchor_ = caret_ = 0;
  caret_x_ = -1;
  const qsizetype lines = lineCount();
  // The bar has a value per step of a line, or, for more lines than it has values, one
  // value for each lines_per_step_ lines.
  lines_per_step_ = lines < INT_MAX - 1 ? 1 : (lines + (INT_MAX - 2)) / (INT_MAX - 1);
  // Keeps lines times steps within an int. A billion lines leave room for at most 2 steps each;
  // three billion give lines_per_step_ 2 and a single step, so the bar then moves by pairs of
  // lines.
  bar_steps_ = lines_per_step_ > 1
                   ? 1
                   : static_cast<int>(std::clamp<qsizetype>((INT_MAX - 1) / std::max<qsizetype>(1, lines), 1, kBarSteps));
  UpdateBar();
  viewport()->update();
  if (QAccessible::isActive()) {
    // The change carries both texts, shared and not copied here; an assistive technology
    // bridge sends them on whole, so a big text is announced as the caret's return to
    // the start instead, after which a screen reader reads the text afresh.
    if (old_text != nullptr && new_text != nullptr) {
      QAccessibleTextUpdateEvent update(this, 0, *old_text, *new_text);
      QAccessible::updateAccessibility(&update);
    }
    QAccessibleTextCursorEvent cursor(this, 0);
    QAccessible::updateAccessibility(&cursor);
  }
}

qsizetype MemoBox::lineCount() const { return text_->LineCount(); }

qsizetype MemoBox::LineStart(qsizetype line) const { return text_->LineStart(line); }

qsizetype MemoBox::LineEnd(qsizetype line) const {
  return line + 1 < lineCount() ? LineStart(line + 1) - 1 : text_->Size();
}

qsizetype MemoBox::LineOf(qsizetype position) const { return text_->LineOf(position); }

// Rounds up, so one character beyond two full pieces makes a third. An empty line still counts one
// piece, which gives it a row to show and a place for the caret.
qsizetype MemoBox::PieceCount(qsizetype line) const {
  const qsizetype length = LineEnd(line) - LineStart(line);
  return std::max<qsizetype>(1, (length + kPieceChars - 1) / kPieceChars);
}

// Piece j of a line starts near j * kPieceChars: after the last blank within the quarter
// before that mark, else at the mark (never inside a surrogate pair). Each start depends
// only on the text around it, so any piece can be found without those before it.
qsizetype MemoBox::PieceStart(qsizetype line, qsizetype piece) const {
  const qsizetype start = LineStart(line);
  if (piece == 0) return start;
  // The piece must be below PieceCount(line); the mark then lies before the line's end and can be
  // read.
  const qsizetype mark = start + piece * kPieceChars;
  // If kPieceChars were 1000, piece 1 would look for a blank from index 999 down to 750; one at
  // 949 makes the piece start at 950.
  for (qsizetype i = mark; i > mark - kPieceChars / 4; --i) {
    if (IsBlank(text_->At(i - 1))) return i;
  }
  return text_->At(mark).isLowSurrogate() ? mark - 1 : mark;
}

// A piece ends where the next one starts, so the pieces cover the line without gap or overlap.
qsizetype MemoBox::PieceEnd(qsizetype line, qsizetype piece) const {
  return piece + 1 < PieceCount(line) ? PieceStart(line, piece + 1) : LineEnd(line);
}

// Estimates the piece by division, then corrects it, since a piece can start before its mark. If
// kPieceChars were 1000 and piece 1 started at 950, position 970 would divide to piece 0 and be
// moved on to 1. A position where two pieces meet belongs to the later one.
MemoBox::PieceKey MemoBox::PieceOf(qsizetype position) const {
  position = std::clamp<qsizetype>(position, 0, text_->Size());
  const qsizetype line = LineOf(position);
  const qsizetype count = PieceCount(line);
  // The limit matters at the end of a line whose length is an exact multiple of kPieceChars: there
  // the division gives one piece too many.
  qsizetype piece = std::min(count - 1, (position - LineStart(line)) / kPieceChars);
  if (piece > 0 && PieceStart(line, piece) > position) --piece;
  if (piece + 1 < count && PieceStart(line, piece + 1) <= position) ++piece;
  return {line, piece};
}

// The text has a margin above it, but a view scrolled down shows its top row at the
// top, so no part of the row above it shows.
qreal MemoBox::TopY(const RowPos& top) { return top == RowPos{{0, 0}, 0} ? kMargin : kScrolledMargin; }

// At least 1, so a viewport narrower than its margins still gives a usable width.
qreal MemoBox::WrapWidth() const { return std::max(1, viewport()->width() - 2 * kMargin); }

// A new width lays the text out anew; the top row becomes the row that holds the
// character the old top row began with.
void MemoBox::CheckWidth() {
  const qreal width = WrapWidth();
  if (width == laid_out_width_) return;
  // Stays -1 when the top piece is not laid out or no longer has that row; the top then falls back
  // to the piece's first row. Piece bounds do not depend on the width, so the key stays valid.
  qsizetype first = -1;
  const auto top = pieces_.find(top_.key);
  if (top != pieces_.end() && top_.row < top->second->layout.lineCount()) {
    first = PieceStart(top_.key.line, top_.key.piece) + top->second->layout.lineAt(top_.row).textStart();
  }
  pieces_.clear();
  // Has to be set before RowOf() below, which comes back here through Layout(); with the old width
  // still stored the two would call each other without end.
  laid_out_width_ = width;
  caret_x_ = -1;
  top_ = first < 0 ? RowPos{top_.key, 0} : RowOf(first);
}

// Returns the piece's rows, making them on first use. The reference outlives later additions,
// since the map holds pointers, but not a clearing of pieces_. A changed width causes such a
// clearing and may move top_, so a caller that reads top_ first has to call CheckWidth() before
// that.
MemoBox::Piece& MemoBox::Layout(PieceKey key) {
  CheckWidth();
  const qreal width = laid_out_width_;
  auto found = pieces_.find(key);
  if (found != pieces_.end()) return *found->second;
  const qsizetype start = PieceStart(key.line, key.piece);
  auto piece = std::make_unique<Piece>();
  piece->layout.setText(text_->Mid(start, PieceEnd(key.line, key.piece) - start));
  piece->layout.setFont(font());
  QTextOption option;
  // Breaks inside a word when the word alone is wider than the view, so long unbroken text stays
  // reachable without a horizontal bar.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  piece->layout.setTextOption(option);
  piece->layout.setCacheEnabled(true);
  piece->layout.beginLayout();
  // An empty text still yields one row here, which gives an empty line its height.
  for (QTextLine row = piece->layout.createLine(); row.isValid(); row = piece->layout.createLine()) {
    row.setLineWidth(width);
    row.setPosition(QPointF(0, piece->height));
    piece->height += row.height();
  }
  piece->layout.endLayout();
  return *pieces_.emplace(key, std::move(piece)).first->second;
}

int MemoBox::RowCount(PieceKey key) { return std::max(1, Layout(key).layout.lineCount()); }

// Steps through rows, then pieces, then lines. At the last row it returns false and leaves pos as
// it was. Only the current piece is laid out, since the next one is entered at row 0.
bool MemoBox::NextRow(RowPos& pos) {
  if (pos.row + 1 < RowCount(pos.key)) {
    ++pos.row;
  } else if (pos.key.piece + 1 < PieceCount(pos.key.line)) {
    pos = {{pos.key.line, pos.key.piece + 1}, 0};
  } else if (pos.key.line + 1 < lineCount()) {
    pos = {{pos.key.line + 1, 0}, 0};
  } else {
    return false;
  }
  return true;
}

// The mirror of NextRow(), but it has to lay out the piece above to know that piece's last row.
bool MemoBox::PreviousRow(RowPos& pos) {
  if (pos.row > 0) {
    --pos.row;
  } else if (pos.key.piece > 0) {
    const PieceKey key{pos.key.line, pos.key.piece - 1};
    pos = {key, RowCount(key) - 1};
  } else if (pos.key.line > 0) {
    const PieceKey key{pos.key.line - 1, PieceCount(pos.key.line - 1) - 1};
    pos = {key, RowCount(key) - 1};
  } else {
    return false;
  }
  return true;
}

// A position where a row wraps belongs to the row after the wrap; the end of a line belongs to its
// last row.
MemoBox::RowPos MemoBox::RowOf(qsizetype position) {
  const PieceKey key = PieceOf(position);
  const QTextLayout& layout = Layout(key).layout;
  const QTextLine row = layout.lineForTextPosition(static_cast<int>(position - PieceStart(key.line, key.piece)));
  return {key, row.isValid() ? row.lineNumber() : std::max(0, layout.lineCount() - 1)};
}

// The lowest top row that still fills the view, found by walking up from the end of the text, so
// only the pieces near the end are laid out. With room for 100 and rows 20 high it is the fifth
// row from the end. A text shorter than the view gives the first row, so it cannot be scrolled.
MemoBox::RowPos MemoBox::LastTop() {
  const qsizetype last_line = lineCount() - 1;
  const PieceKey last_key{last_line, PieceCount(last_line) - 1};
  RowPos pos{last_key, RowCount(last_key) - 1};
  qreal room = viewport()->height() - kScrolledMargin - kMargin;
  for (;;) {
    room -= Layout(pos.key).layout.lineAt(pos.row).height();
    RowPos above = pos;
    if (!PreviousRow(above)) break;
    if (room < Layout(above.key).layout.lineAt(above.row).height()) break;
    pos = above;
  }
  return pos;
}

// The bar's value for a top row: the line's steps plus the share of the line above the
// row, by characters.
int MemoBox::BarValue(const RowPos& top) {
  if (lines_per_step_ > 1) return static_cast<int>(top.key.line / lines_per_step_);
  const qsizetype start = LineStart(top.key.line);
  const qsizetype length = LineEnd(top.key.line) - start;
  int share = 0;
  if (length > 0) {
    const qsizetype row_start = PieceStart(top.key.line, top.key.piece) - start +
                                Layout(top.key).layout.lineAt(top.row).textStart();
    // Rounded up because scrollContentsBy() rounds down. With 100 steps, a line of 250 characters
    // and a row starting at 101, the share is 41, which leads back to character 102, in the same
    // row; a share of 40 would lead to 100, in the row above.
    share = static_cast<int>((row_start * bar_steps_ + length - 1) / length);
  }
  // The cap keeps a row near the line's end from taking the value of the next line.
  return static_cast<int>(top.key.line * bar_steps_) + std::min(share, bar_steps_ - 1);
}

// Limits the top to LastTop(), so that scrolling down leaves no empty space below the text, and
// brings the bar along.
void MemoBox::SetTop(RowPos top) {
  const RowPos last = LastTop();
  if (last < top) top = last;
  if (top == top_) return;
  top_ = top;
  viewport()->update();
  UpdateBar();
}

// Stops early at either end of the text, so a caller may ask for more rows than there are.
void MemoBox::ScrollRows(int rows) {
  RowPos top = top_;
  for (; rows > 0 && NextRow(top); --rows) {
  }
  for (; rows < 0 && PreviousRow(top); ++rows) {
  }
  SetTop(top);
}

void MemoBox::UpdateBar() {
  QScrollBar* bar = verticalScrollBar();
  // Without the blocker the new value would come back through scrollContentsBy() as if the user
  // had moved the bar, and could shift the top row.
  const QSignalBlocker blocker(bar);
  const int max = BarValue(LastTop());
  bar->setRange(0, max);
  bar->setSingleStep(bar_steps_);
  // The page step only sets the handle's size in proportion to the range; paging itself goes by
  // rows, through the handler in the constructor.
  bar->setPageStep(std::max(1, static_cast<int>((viewport()->height() - 2 * kMargin) / fontMetrics().lineSpacing())) *
                   bar_steps_);
  bar->setValue(BarValue(top_));
}

// The user moved the bar: the top row becomes the row that holds the character at the
// bar's share of its line.
void MemoBox::scrollContentsBy(int, int) {
  const int value = verticalScrollBar()->value();
  // Several rows can share one value, so a value that already fits the top row must not move the
  // view to another row.
  if (value == BarValue(top_)) return;
  const qsizetype line = std::min<qsizetype>(value / bar_steps_ * lines_per_step_, lineCount() - 1);
  const qsizetype start = LineStart(line);
  const qsizetype offset = (LineEnd(line) - start) * (value % bar_steps_) / bar_steps_;
  RowPos top = RowOf(start + offset);
  const RowPos last = LastTop();
  if (last < top) top = last;
  // Set directly and not through SetTop(), whose UpdateBar() would pull the bar to the row's exact
  // value while the user is dragging it.
  top_ = top;
  viewport()->update();
}

void MemoBox::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // Comes before LastTop() is compared with top_, so that both refer to rows of the new width.
  CheckWidth();
  const RowPos last = LastTop();
  // A taller view needs an earlier last top. SetTop() would not do here: it skips the bar when the
  // top stays, yet the bar's range depends on the height.
  if (last < top_) top_ = last;
  UpdateBar();
}

qsizetype MemoBox::firstVisiblePosition() const {
  // Layout is made lazily, so even a reading method may have to add pieces or renew them for a new
  // width.
  auto* self = const_cast<MemoBox*>(this);
  self->CheckWidth();
  return PieceStart(top_.key.line, top_.key.piece) + self->Layout(top_.key).layout.lineAt(top_.row).textStart();
}

int MemoBox::firstVisibleRowInLine() const {
  auto* self = const_cast<MemoBox*>(this);
  self->CheckWidth();
  int rows = top_.row;
  // Lays out each earlier piece of the line to count its rows: with pieces of 40 and 38 rows
  // before it, row 5 of the third piece is row 83 of the line.
  for (qsizetype piece = 0; piece < top_.key.piece; ++piece) rows += self->RowCount({top_.key.line, piece});
  return rows;
}

void MemoBox::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  // Done before any piece is fetched; clearing further down would leave the piece pointer
  // dangling.
  if (pieces_.size() > 4096) pieces_.clear();  // only the rows near the view are kept
  CheckWidth();
  const qreal bottom = viewport()->height();
  const qsizetype sel_start = selectionStart();
  const qsizetype sel_end = selectionEnd();
  QTextCharFormat selected;
  selected.setBackground(palette().brush(QPalette::Highlight));
  selected.setForeground(palette().brush(QPalette::HighlightedText));
  PieceKey key = top_.key;
  Piece* piece = &Layout(key);
  // A piece is drawn as a whole, so its origin lies above the view when the top row is not its
  // first: with rows 20 high and top row 3, it starts 60 above the top row's place.
  qreal y = TopY(top_) - piece->layout.lineAt(top_.row).y();
  painter.setClipRect(QRectF(0, TopY(top_), viewport()->width(), bottom));  // not the rows above the top
  for (;;) {
    const qsizetype start = PieceStart(key.line, key.piece);
    const qsizetype end = PieceEnd(key.line, key.piece);
    QList<QTextLayout::FormatRange> ranges;
    if (sel_start < sel_end && sel_start <= end && sel_end > start) {
      const qsizetype from = std::max(sel_start, start);
      const qsizetype to = std::min(sel_end, end);
      // Layout ranges count from the piece's start, so the selection is cut to this piece and
      // shifted. For a piece at 1000..2000, a selection of 900..1100 gives start 0, length 100.
      if (to > from) ranges.append({static_cast<int>(from - start), static_cast<int>(to - from), selected});
    }
    painter.setPen(palette().color(QPalette::Text));
    piece->layout.draw(&painter, QPointF(kMargin, y), ranges);
    // The end of one piece is also the start of the next; asking PieceOf() lets just one of them
    // draw the caret.
    if (caret_shown_ && hasFocus() && caret_ >= start && caret_ <= end && PieceOf(caret_) == key) {
      piece->layout.drawCursor(&painter, QPointF(kMargin, y), static_cast<int>(caret_ - start), 1);
    }
    y += piece->height;
    if (y >= bottom) break;
    if (key.piece + 1 < PieceCount(key.line)) {
      key = {key.line, key.piece + 1};
    } else if (key.line + 1 < lineCount()) {
      key = {key.line + 1, 0};
    } else {
      break;
    }
    piece = &Layout(key);
  }
}

// The character position under a point of the viewport; above the view the top row's
// and below the last row's.
qsizetype MemoBox::PositionAt(QPoint point, bool on_character) {
  RowPos pos = top_;
  qreal y = TopY(top_);
  // A point above the top row skips the walk and is looked up in the top row by its x alone.
  if (point.y() >= y) {
    for (;;) {
      const qreal height = Layout(pos.key).layout.lineAt(pos.row).height();
      if (point.y() < y + height) break;
      RowPos next = pos;
      if (!NextRow(next)) break;
      y += height;
      pos = next;
    }
  }
  const QTextLine row = Layout(pos.key).layout.lineAt(pos.row);
  // The first mode names the character under the point, as picking a word or line needs; the
  // second gives the nearest gap between characters, where a caret goes.
  int local = row.xToCursor(point.x() - kMargin, on_character ? QTextLine::CursorOnCharacter
                                                               : QTextLine::CursorBetweenCharacters);
  // A wrapped row ends before its last blank: a click past its end lands there, not at
  // the start of the next row.
  const int row_end = row.textStart() + row.textLength();
  if (local >= row_end && row_end > row.textStart() && pos.row + 1 < RowCount(pos.key)) local = row_end - 1;
  return PieceStart(pos.key.line, pos.key.piece) + local;
}

QRect MemoBox::CharacterRect(qsizetype position) {
  CheckWidth();
  // An empty rectangle stands for a position outside the text or outside the view.
  if (position < 0 || position > text_->Size() || position < firstVisiblePosition()) return {};
  // Walk the rows on screen; a line's last row also holds its line break.
  RowPos pos = top_;
  qreal y = TopY(top_);
  const qreal bottom = viewport()->height();
  for (;;) {
    const QTextLine row = Layout(pos.key).layout.lineAt(pos.row);
    const qsizetype start = PieceStart(pos.key.line, pos.key.piece);
    const qsizetype row_start = start + row.textStart();
    qsizetype row_end = row_start + row.textLength();
    const bool last_in_line = pos.row + 1 == RowCount(pos.key) && pos.key.piece + 1 == PieceCount(pos.key.line);
    // Gives the line's end, where the break or the end of the text stands, a row to belong to;
    // otherwise the walk would pass it by.
    if (last_in_line) row_end = LineEnd(pos.key.line) + 1;
    if (position >= row_start && position < row_end) {
      const int local = static_cast<int>(position - start);
      const qreal x = row.cursorToX(local);
      const qreal next = position < start + row.textStart() + row.textLength() ? row.cursorToX(local + 1) : x;
      // A line's end has no next character to measure to, so it gets the width of a space, as does
      // a character whose right edge is not beyond its left.
      const qreal width = next > x ? next - x : fontMetrics().horizontalAdvance(u' ');
      return QRectF(kMargin + x, y, width, row.height()).toAlignedRect().intersected(viewport()->rect());
    }
    y += row.height();
    if (y >= bottom || !NextRow(pos)) return {};
  }
}

// Scrolls no further than needed: a target above the view becomes the top row, one already wholly
// in view changes nothing, and one below becomes the last row that fits.
void MemoBox::EnsureVisible(qsizetype position) {
  const RowPos target = RowOf(position);
  if (target < top_) {
    SetTop(target);
    return;
  }
  // Is the target row inside the view? Walk down from the top.
  qreal room = viewport()->height() - TopY(top_) - kMargin;
  RowPos pos = top_;
  for (;;) {
    room -= Layout(pos.key).layout.lineAt(pos.row).height();
    if (room < 0) break;
    if (pos == target) return;
    if (!NextRow(pos)) return;
  }
  // Below it: the target becomes the last row that fits.
  RowPos top = target;
  // With room for 100 and rows 20 high, 80 is left after the target, so four rows go above it. A
  // target taller than the view leaves no room and becomes the top row itself.
  room = viewport()->height() - kScrolledMargin - kMargin - Layout(target.key).layout.lineAt(target.row).height();
  for (;;) {
    RowPos above = top;
    if (!PreviousRow(above)) break;
    const qreal height = Layout(above.key).layout.lineAt(above.row).height();
    if (room < height) break;
    room -= height;
    top = above;
  }
  SetTop(top);
}

// Limits the position to the text, so callers may pass one beyond either end. Without keep_anchor
// the anchor follows and the selection is gone. The remembered x is left for the caller to keep or
// reset.
void MemoBox::MoveCaret(qsizetype position, bool keep_anchor) {
  const SelectionWatch watch(this);
  caret_ = std::clamp<qsizetype>(position, 0, text_->Size());
  if (!keep_anchor) anchor_ = caret_;
  EnsureVisible(caret_);
  RestartBlink();
  viewport()->update();
}

void MemoBox::select(qsizetype start, qsizetype length) {
  const SelectionWatch watch(this);
  start = std::clamp<qsizetype>(start, 0, text_->Size());
  anchor_ = start;
  caret_x_ = -1;
  // The caret goes to the end of the selection and is scrolled into view. In a text of 10
  // characters, start 8 and length 5 select 8..10; a negative length selects nothing.
  MoveCaret(std::clamp<qsizetype>(start + std::max<qsizetype>(0, length), start, text_->Size()), true);
}

void MemoBox::selectAll() {
  const SelectionWatch watch(this);
  anchor_ = 0;
  // The caret goes to the end without EnsureVisible(), so the view stays where the user was
  // reading.
  caret_ = text_->Size();
  RestartBlink();
  viewport()->update();
}

QString MemoBox::selectedText() const { return text_->Mid(selectionStart(), selectionEnd() - selectionStart()); }

void MemoBox::copy() const {
  // With nothing selected the clipboard keeps what it holds.
  if (selectionEnd() > selectionStart()) QGuiApplication::clipboard()->setText(selectedText());
}

// The position `rows` rows below (above, when negative) `from`, at the same x.
qsizetype MemoBox::VerticalMove(qsizetype from, int rows) {
  RowPos pos = RowOf(from);
  const qsizetype start = PieceStart(pos.key.line, pos.key.piece);
  // The x is taken once and kept over a run of vertical moves, so a caret that passes through a
  // short row returns to its old column in the next long one. A value of -1 means none is kept.
  if (caret_x_ < 0) {
    caret_x_ = Layout(pos.key).layout.lineAt(pos.row).cursorToX(static_cast<int>(from - start));
  }
  for (; rows > 0; --rows) {
    // Running out of rows goes to the very end of the text, or to its start when moving up, rather
    // than stopping in the last row reached.
    if (!NextRow(pos)) return text_->Size();
  }
  for (; rows < 0; ++rows) {
    if (!PreviousRow(pos)) return 0;
  }
  const QTextLine row = Layout(pos.key).layout.lineAt(pos.row);
  int local = row.xToCursor(caret_x_);
  const int row_end = row.textStart() + row.textLength();
  if (local >= row_end && row_end > row.textStart() && pos.row + 1 < RowCount(pos.key)) local = row_end - 1;
  return PieceStart(pos.key.line, pos.key.piece) + local;
}

std::pair<qsizetype, qsizetype> MemoBox::WordAt(qsizetype position) const {
  position = std::clamp<qsizetype>(position, 0, text_->Size());
  const qsizetype line = LineOf(position);
  const qsizetype line_start = LineStart(line);
  const qsizetype line_end = LineEnd(line);
  // At a line's end the last character decides, so a double click beyond the text picks the last
  // word. Only an empty line still fails the next test, and it gives an empty range.
  if (position >= line_end && position > line_start) --position;
  if (position >= line_end) return {position, position};
  const auto kind = [this](qsizetype i) {
    const QChar c = text_->At(i);
    return IsWordChar(c) ? 0 : IsBlank(c) ? 1 : 2;
  };
  const int k = kind(position);
  // Grows over neighbours of the same kind within the line. In "foo  (bar)" position 7 gives 6..9,
  // position 3 the two blanks 3..5, and position 5 the bracket alone.
  qsizetype from = position;
  qsizetype to = position + 1;
  while (from > line_start && kind(from - 1) == k) --from;
  while (to < line_end && kind(to) == k) ++to;
  return {from, to};
}

std::pair<qsizetype, qsizetype> MemoBox::LineAt(qsizetype position) const {
  const qsizetype line = LineOf(std::clamp<qsizetype>(position, 0, text_->Size()));
  return {LineStart(line), LineEnd(line)};
}

// Selects a word or line; a drag that goes on from here extends by the same unit.
void MemoBox::SelectUnit(std::pair<qsizetype, qsizetype> unit, DragUnit kind) {
  const SelectionWatch watch(this);
  anchor_ = unit.first;
  caret_ = unit.second;
  caret_x_ = -1;
  drag_unit_ = kind;
  // DragTo() reads this range so that the unit first picked stays selected whichever way the drag
  // goes.
  drag_origin_ = unit;
  selecting_ = true;
  EnsureVisible(caret_);
  RestartBlink();
  viewport()->update();
}

// The selection runs from the press (or from the word or line first selected) to the
// point, which is inside the viewport.
void MemoBox::DragTo(QPoint point) {
  const SelectionWatch watch(this);
  if (drag_unit_ == DragUnit::kCharacter) {
    caret_ = PositionAt(point);
  } else {
    const qsizetype at = PositionAt(point, true);
    const auto unit = drag_unit_ == DragUnit::kWord ? WordAt(at) : LineAt(at);
    // The anchor changes sides so that the first unit stays selected. From a word at 10..14,
    // dragging to one at 3..6 gives anchor 14 and caret 3; dragging to 20..25 gives anchor 10 and
    // caret 25.
    if (unit.first < drag_origin_.first) {
      anchor_ = drag_origin_.second;
      caret_ = unit.first;
    } else {
      anchor_ = drag_origin_.first;
      caret_ = std::max(unit.second, drag_origin_.second);
    }
  }
  caret_x_ = -1;
  RestartBlink();
  viewport()->update();
}

void MemoBox::RestartBlink() {
  // Shown at once after each move, so the caret does not vanish while it travels.
  caret_shown_ = true;
  const int flash = QApplication::cursorFlashTime();
  if (flash > 0 && hasFocus()) {
    // The flash time covers one on and one off phase, hence the half: 1000 ms toggles every 500. A
    // time of zero or less leaves a steady caret.
    blink_->start(flash / 2);
  } else {
    blink_->stop();
  }
}

void MemoBox::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  RestartBlink();
  viewport()->update();
}

void MemoBox::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  blink_->stop();
  caret_shown_ = false;
  viewport()->update();
}

bool MemoBox::event(QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Caught here because QWidget::event() uses Tab to move the focus before keyPressEvent() would
    // see it.
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
      event->accept();  // the memo keeps Tab: focus stays here
      return true;
    }
  }
  if (event->type() == QEvent::ShortcutOverride) {
    // Copy and Select All belong to the memo while it has the focus.
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll)) {
      // Accepting the override makes the key arrive as an ordinary key press instead of setting
      // off a shortcut of the window.
      event->accept();
      return true;
    }
  }
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    pieces_.clear();
    laid_out_width_ = -1;
    // Row numbers of the old font mean nothing in the new layout, so the view keeps its top piece
    // but starts at that piece's first row.
    top_.row = 0;
  }
  return QAbstractScrollArea::event(event);
}

void MemoBox::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    copy();
    return;
  }
  if (event->matches(QKeySequence::SelectAll)) {
    selectAll();
    return;
  }
  const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
  const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
  const int page = std::max(1, static_cast<int>((viewport()->height() - 2 * kMargin) / fontMetrics().lineSpacing()) - 1);
  qsizetype to = caret_;
  bool vertical = false;
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
      const bool right = event->key() == Qt::Key_Right;
      // Without Shift, an arrow key ends the selection at the side it points to and moves no
      // further.
      if (!shift && selectionStart() != selectionEnd()) {
        to = right ? selectionEnd() : selectionStart();
        break;
      }
      const PieceKey key = PieceOf(caret_);
      const qsizetype start = PieceStart(key.line, key.piece);
      const QTextLayout& layout = Layout(key).layout;
      const int local = static_cast<int>(caret_ - start);
      const QTextLayout::CursorMode mode = ctrl ? QTextLayout::SkipWords : QTextLayout::SkipCharacters;
      if (right) {
        // At the end of a line the layout has no next position, so one unit steps over the break;
        // at the end of the text MoveCaret() cuts it back.
        to = local < layout.text().size() ? start + layout.nextCursorPosition(local, mode) : caret_ + 1;
      } else if (local > 0) {
        to = start + layout.previousCursorPosition(local, mode);
      } else if (caret_ > 0) {
        // The caret is at a piece's start. If the position before it is on another line, that is
        // the end of the line above; otherwise the step is measured in the previous piece, so it
        // still skips a whole character or word.
        const PieceKey before = PieceOf(caret_ - 1);
        const qsizetype before_start = PieceStart(before.line, before.piece);
        to = key.line != before.line
                 ? caret_ - 1
                 : before_start + Layout(before).layout.previousCursorPosition(static_cast<int>(caret_ - before_start), mode);
      }
      break;
    }
    case Qt::Key_Up:
      if (ctrl) {
        // With Ctrl the view scrolls and the caret stays, even if it leaves the view.
        ScrollRows(-1);
        return;
      }
      to = VerticalMove(caret_, -1);
      vertical = true;
      break;
    case Qt::Key_Down:
      if (ctrl) {
        ScrollRows(1);
        return;
      }
      to = VerticalMove(caret_, 1);
      vertical = true;
      break;
    case Qt::Key_PageUp:
      // View and caret move by the same number of rows, so the caret keeps its height on screen
      // until an end of the text stops the view.
      ScrollRows(-page);
      to = VerticalMove(caret_, -page);
      vertical = true;
      break;
    case Qt::Key_PageDown:
      ScrollRows(page);
      to = VerticalMove(caret_, page);
      vertical = true;
      break;
    case Qt::Key_Home:
    case Qt::Key_End: {
      const bool home = event->key() == Qt::Key_Home;
      if (ctrl) {
        to = home ? 0 : text_->Size();
        break;
      }
      const RowPos pos = RowOf(caret_);
      const QTextLine row = Layout(pos.key).layout.lineAt(pos.row);
      const qsizetype start = PieceStart(pos.key.line, pos.key.piece);
      if (home) {
        to = start + row.textStart();
      } else {
        int end = row.textStart() + row.textLength();
        if (pos.row + 1 < RowCount(pos.key) && end > row.textStart()) --end;  // before the wrap
        to = start + end;
      }
      break;
    }
    default:
      QAbstractScrollArea::keyPressEvent(event);
      return;
  }
  // Up, Down and the page keys hand the remembered x on to the next vertical move; other moves
  // drop it, so that the next one starts from the caret's new place.
  const qreal keep_x = caret_x_;
  MoveCaret(to, shift);
  caret_x_ = vertical ? keep_x : -1;
  event->accept();
}

void MemoBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  const QPoint point = event->position().toPoint();
  const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
  // A press soon after a double click and near it is a triple click.
  if (!shift && since_double_click_.isValid() &&
      since_double_click_.elapsed() < QApplication::doubleClickInterval() &&
      (point - double_click_point_).manhattanLength() < QApplication::startDragDistance()) {
    // Uses up the double click, so one more press nearby does not count as another triple click.
    since_double_click_.invalidate();
    SelectUnit(LineAt(PositionAt(point, true)), DragUnit::kLine);
    return;
  }
  since_double_click_.invalidate();
  caret_x_ = -1;
  // With Shift the old anchor stays and the selection extends to the press.
  MoveCaret(PositionAt(point), shift);
  drag_unit_ = DragUnit::kCharacter;
  selecting_ = true;
}

void MemoBox::mouseMoveEvent(QMouseEvent* event) {
  if (!selecting_) return;
  // Stored because the timer calls AutoScroll() without a position, and the pointer may rest
  // outside while the scrolling goes on.
  drag_point_ = event->position().toPoint();
  if (viewport()->rect().contains(drag_point_)) {
    drag_scroll_->stop();
    DragTo(drag_point_);
  } else if (!drag_scroll_->isActive()) {
    // Scrolls once right away, then with each tick of the timer. Restarting a running timer on
    // every move would put off its tick for as long as the pointer moves.
    AutoScroll();
    drag_scroll_->start();
  }
}

// Dragging beyond the top or bottom edge scrolls a row at a time and extends the
// selection.
void MemoBox::AutoScroll() {
  if (!selecting_) {
    drag_scroll_->stop();
    return;
  }
  if (drag_point_.y() < 0) ScrollRows(-1);
  if (drag_point_.y() >= viewport()->height()) ScrollRows(1);
  // DragTo() needs a point inside the viewport. When the pointer is beyond the left or right edge
  // only, no row scrolls but the selection still follows its height.
  const QPoint inside(std::clamp(drag_point_.x(), 0, viewport()->width() - 1),
                      std::clamp(drag_point_.y(), 0, viewport()->height() - 1));
  DragTo(inside);
}

void MemoBox::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    selecting_ = false;
    drag_scroll_->stop();
    event->accept();
    return;
  }
  QAbstractScrollArea::mouseReleaseEvent(event);
}

void MemoBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mouseDoubleClickEvent(event);
    return;
  }
  const QPoint point = event->position().toPoint();
  SelectUnit(WordAt(PositionAt(point)), DragUnit::kWord);
  // Starts the time within which a press near this point counts as the third click.
  since_double_click_.start();
  double_click_point_ = point;
}

void MemoBox::wheelEvent(QWheelEvent* event) {
  // A wheel notch is 120 units, and finer devices send less at a time, so the rest is carried
  // over: three events of 50 make one notch and leave 30. Division towards zero does the same for
  // negative turns.
  wheel_rest_ += event->angleDelta().y();
  const int notches = wheel_rest_ / 120;
  wheel_rest_ -= notches * 120;
  // A positive delta means turning away from the user, which goes up the text, hence the minus
  // sign.
  if (notches != 0) ScrollRows(-notches * QApplication::wheelScrollLines());
  event->accept();
}

void MemoBox::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  // The text is looked up in the context of Qt's own text controls, so Qt's translations supply
  // it. The part after the tab is shown as the shortcut but binds no key; keyPressEvent() handles
  // the keys.
  QAction* copy_action =
      menu.addAction(QCoreApplication::translate("QWidgetTextControl", "&Copy") + QLatin1Char('\t') +
                     QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText));
  copy_action->setEnabled(selectionEnd() > selectionStart());
  connect(copy_action, &QAction::triggered, this, &MemoBox::copy);
  menu.addSeparator();
  QAction* all_action =
      menu.addAction(QCoreApplication::translate("QWidgetTextControl", "Select All") + QLatin1Char('\t') +
                     QKeySequence(QKeySequence::SelectAll).toString(QKeySequence::NativeText));
  all_action->setEnabled(text_->Size() > 0);
  connect(all_action, &QAction::triggered, this, &MemoBox::selectAll);
  // Blocks until the menu closes, so the menu can live on the stack.
  menu.exec(event->globalPos());
}

}  // namespace keyw
