// The memo as assistive technologies see it; see memo_box_accessible.h.
#include "app/memo_box_accessible.h"

#include <QAccessibleWidget>

#include <algorithm>
#include <utility>

namespace keyw {

// What assistive technologies see of a memo: read-only multi-line text. Every answer
// reads only the part of the text it gives back, so a text of hundreds of megabytes costs
// no more than a short one. Lines are the logical lines with their line break; a
// paragraph and a sentence are a line too. Words are the runs that a double click selects.
class MemoBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  // Registered as EditableText so that clients expect a caret and a selection; state() then adds
  // that the text can't be edited.
  explicit MemoBoxAccessible(MemoBox* memo) : QAccessibleWidget(memo, QAccessible::EditableText) {}

  // The static_cast matters: the text interface is a second base at its own address inside this
  // object, and a void* made straight from this would not point at it.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    state.focusable = true;
    return state;
  }

  // Both ends are zeroed first so that a bad index or an empty selection gives 0, 0. The range
  // comes out in ascending order even when the caret lies before the anchor.
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index != 0 || memo()->selectionStart() == memo()->selectionEnd()) return;
    *start = ToOffset(memo()->selectionStart());
    *end = ToOffset(memo()->selectionEnd());
  }
  int selectionCount() const override { return memo()->selectionStart() != memo()->selectionEnd() ? 1 : 0; }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  // Deselects by moving the anchor to the caret, so the caret stays where it is. The watch has to
  // be made before anchor_ changes, because it copies the old values that Announce is given.
  void removeSelection(int index) override {
    if (index != 0) return;
    const MemoBox::SelectionWatch watch(memo());
    memo()->anchor_ = memo()->caret_;
    memo()->viewport()->update();
  }
  // The anchor goes to start and the caret to end, so start may be greater than end. The watch
  // spans both changes, so they are announced as one; clearing caret_x_ drops the column kept for
  // vertical moves.
  void setSelection(int index, int start, int end) override {
    if (index != 0) return;
    const MemoBox::SelectionWatch watch(memo());
    memo()->anchor_ = Clamp(start);
    memo()->caret_x_ = -1;
    memo()->MoveCaret(Clamp(end), true);
  }

  int cursorPosition() const override { return ToOffset(memo()->caret_); }
  void setCursorPosition(int position) override {
    memo()->caret_x_ = -1;
    memo()->MoveCaret(Clamp(position), false);
  }

  int characterCount() const override { return ToOffset(memo()->text_->Size()); }
  // An end before start gives length 0, hence an empty string.
  QString text(int start, int end) const override {
    const qsizetype from = Clamp(start);
    return memo()->text_->Mid(from, std::max<qsizetype>(0, Clamp(end) - from));
  }

  // An offset equal to the size is valid, since the caret can stand there. Lines take it directly;
  // a character has nothing there and leaves -1, -1; a word falls back to the last one, so in "ab
  // cd" offset 5 looks up offset 4 and gives "cd", 3 to 5.
  QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override {
    *start = *end = -1;
    if (offset < 0 || offset > characterCount()) return {};
    if (type == QAccessible::NoBoundary) return Give(0, characterCount(), start, end);
    if (IsLine(type)) return GiveUnit(LineWithBreak(offset), start, end);
    if (offset == characterCount()) {
      if (type == QAccessible::CharBoundary || offset == 0) return {};
      return GiveUnit(Unit(offset - 1, type), start, end);
    }
    return GiveUnit(Unit(offset, type), start, end);
  }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override {
    *start = *end = -1;
    if (offset <= 0 || offset > characterCount() || type == QAccessible::NoBoundary) return {};
    const auto at = IsLine(type) ? LineWithBreak(offset)
                                 : offset == characterCount() ? std::pair<qsizetype, qsizetype>{offset, offset}
                                                              : Unit(offset, type);
    if (at.first == 0) return {};
    return GiveUnit(IsLine(type) ? LineWithBreak(at.first - 1) : Unit(at.first - 1, type), start, end);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override {
    *start = *end = -1;
    if (offset < 0 || offset >= characterCount() || type == QAccessible::NoBoundary) return {};
    if (IsLine(type)) {
      const auto at = LineWithBreak(offset);
      // A line that doesn't end in a break has none after it. For "ab\n" the line after the first
      // is the empty one, given as 3, 3.
      if (at.second == at.first || memo()->text_->At(at.second - 1) != u'\n') return {};  // the last line
      return GiveUnit(LineWithBreak(at.second), start, end);
    }
    const auto at = Unit(offset, type);
    // Stops here because Unit must not be called with the size as its offset.
    if (at.second >= characterCount()) return {};
    return GiveUnit(Unit(at.second, type), start, end);
  }

  QRect characterRect(int offset) const override {
    const QRect rect = memo()->CharacterRect(offset);
    if (rect.isEmpty()) return {};
    // The rectangle is relative to the viewport, not to the memo with its frame, so the viewport
    // does the mapping to the screen.
    return QRect(memo()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
  }
  // Gives -1 outside the viewport. Passing true asks for the character under the point; the
  // nearest gap could belong to the next character.
  int offsetAtPoint(const QPoint& point) const override {
    const QPoint local = memo()->viewport()->mapFromGlobal(point);
    if (!memo()->viewport()->rect().contains(local)) return -1;
    return ToOffset(memo()->PositionAt(local, true));
  }
  void scrollToSubstring(int start, int end) override {
    memo()->EnsureVisible(Clamp(end));
    memo()->EnsureVisible(Clamp(start));  // the start wins when both do not fit
  }
  // Reports the whole text as one run without attributes, whatever the offset.
  QString attributes(int offset, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    (void)offset;
    return {};
  }

 private:
  using Range = std::pair<qsizetype, qsizetype>;
  // The cast holds because the constructor accepts only a MemoBox.
  MemoBox* memo() const { return static_cast<MemoBox*>(widget()); }
  // The upper limit is the size itself, the caret position after the last character.
  qsizetype Clamp(int offset) const { return std::clamp<qsizetype>(offset, 0, memo()->text_->Size()); }
  static bool IsLine(QAccessible::TextBoundaryType type) {
    return type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary ||
           type == QAccessible::SentenceBoundary;
  }
  // The line at offset with its line break; after a final break, the empty last line.
  Range LineWithBreak(qsizetype offset) const {
    const qsizetype line = memo()->LineOf(offset);
    // The next line starts just after this line's "\n", which brings the break into the range.
    const qsizetype end = line + 1 < memo()->lineCount() ? memo()->LineStart(line + 1) : memo()->text_->Size();
    return {memo()->LineStart(line), end};
  }
  // The character or word at offset < size. Characters keep surrogate pairs whole; a
  // line break is a word of its own, so that words never span lines.
  Range Unit(qsizetype offset, QAccessible::TextBoundaryType type) const {
    const MemoText& text = *memo()->text_;
    const QChar here = text.At(offset);
    if (type == QAccessible::CharBoundary || here == u'\n') {
      qsizetype from = offset;
      qsizetype to = offset + 1;
      // Either half of a pair gives the same range: with a pair at 4 and 5, both offsets return 4
      // to 6.
      if (here.isLowSurrogate() && from > 0 && text.At(from - 1).isHighSurrogate()) --from;
      if (here.isHighSurrogate() && to < text.Size() && text.At(to).isLowSurrogate()) ++to;
      return {from, to};
    }
    return memo()->WordAt(offset);
  }
  QString GiveUnit(Range unit, int* start, int* end) const {
    return Give(ToOffset(unit.first), ToOffset(unit.second), start, end);
  }
  QString Give(int from, int to, int* start, int* end) const {
    *start = from;
    *end = to;
    return memo()->text_->Mid(from, to - from);
  }
};

// The name comes from the meta-object, so it carries the namespace as Qt passes it. Qt takes
// ownership of the interface returned.
QAccessibleInterface* MemoBoxAccessibleFactory(const QString& class_name, QObject* object) {
  if (class_name == QLatin1String(MemoBox::staticMetaObject.className()) && object && object->isWidgetType()) {
    return new MemoBoxAccessible(static_cast<MemoBox*>(object));
  }
  return nullptr;
}

}  // namespace keyw
