// The memo: a read-only text box that shows texts of millions of lines at once, lays out
// only what is on screen, keeps the Tab key, and tells screen readers what it holds.
#pragma once

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QPoint>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class QTimer;

namespace keyw {

// The text a memo shows: lines separated by "\n" (the last one has none), positions in
// UTF-16 units. Either a string, or a text too large to be made whole, read a piece at
// a time.
class MemoText {
 public:
  virtual ~MemoText() = default;
  virtual qsizetype Size() const = 0;
  virtual qsizetype LineCount() const = 0;  // at least 1
  virtual qsizetype LineStart(qsizetype line) const = 0;
  virtual qsizetype LineOf(qsizetype position) const = 0;  // 0 <= position <= Size()
  // The units [position, position + length) clamped to the text; a text read in pieces
  // gives at most kMaxMidUnits of them.
  virtual QString Mid(qsizetype position, qsizetype length) const = 0;
  QChar At(qsizetype position) const {
    const QString unit = Mid(position, 1);
    return unit.isEmpty() ? QChar() : unit[0];
  }
  static constexpr qsizetype kMaxMidUnits = qsizetype{1} << 24;
};

// Read-only multi-line text box with a vertical scroll bar; lines wrap at its width; it
// keeps Tab for itself. Text can be selected by mouse and keyboard and copied.
//
// The text is held once, as one QString with "\n" between lines, plus the start of
// every line; only the lines on screen are laid out. So a text of millions of lines is
// shown in one step, in time and memory in proportion to its size, and resizing lays out
// again only what is visible.
//
// A long line is laid out in pieces of about kPieceChars characters, each ending after a
// blank where one is near (else at the character limit), so that a line of megabytes
// never has to be laid out whole. A piece boundary ends a row where a layout of the
// whole line might have gone on, once every kPieceChars characters of such a line.
//
// The scroll bar moves in steps of kBarSteps per line (fewer when there are very many
// lines), so that it moves through a long line in proportion to its characters; the
// wheel, the keys and the bar's arrows scroll by rows.
//
// A double click selects a word and a triple click the line (without its line break);
// dragging on with the button still down extends the selection by whole words or lines.
//
// Screen readers see the memo as read-only multi-line text: its characters, caret and
// selection, told of every change of them while an assistive technology listens.
// Offsets there are the text's positions, up to INT_MAX.
class MemoBox : public QAbstractScrollArea {
  Q_OBJECT
 public:
  static constexpr qsizetype kPieceChars = 16384;
  static constexpr int kBarSteps = 16;
  static constexpr int kMargin = 4;  // around the text, inside the frame
  static constexpr int kScrolledMargin = 1;  // above the top row once scrolled down
  // Texts up to this size (old and new together) are handed whole to a listening
  // assistive technology when they change.
  static constexpr qsizetype kAnnouncedTextChars = qsizetype{1} << 20;

  explicit MemoBox(QWidget* parent = nullptr);
  ~MemoBox() override;

  // Shows text (lines separated by "\n"; the last line has none) from its top, with the
  // caret at the start and nothing selected.
  void SetText(QString text);
  // Shows a text read a piece at a time in the same way.
  void SetText(std::shared_ptr<const MemoText> text);
  // The whole text (at most MemoText::kMaxMidUnits units of it).
  QString toPlainText() const { return text_->Mid(0, text_->Size()); }
  bool isReadOnly() const { return true; }
  qsizetype lineCount() const;

  // Selects [start, start + length) of the text (clamped to it), puts the caret at its
  // end and scrolls so that the caret is in view.
  void select(qsizetype start, qsizetype length);
  void selectAll();
  qsizetype selectionStart() const { return std::min(anchor_, caret_); }
  qsizetype selectionEnd() const { return std::max(anchor_, caret_); }
  qsizetype caretPosition() const { return caret_; }
  QString selectedText() const;  // line breaks as "\n"
  void copy() const;             // the selection to the clipboard; nothing when empty

  // The position of the first character of the row at the top of the view.
  qsizetype firstVisiblePosition() const;
  // Row index of the view's top row inside its line (0 for the line's first row).
  int firstVisibleRowInLine() const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  friend class MemoBoxAccessible;
  class SelectionWatch;
  // What a drag after a press extends the selection by.
  enum class DragUnit { kCharacter, kWord, kLine };

  // One laid-out piece of a line: the line, the piece's index in it, and its layout.
  struct PieceKey {
    qsizetype line;
    qsizetype piece;
    bool operator==(const PieceKey&) const = default;
    auto operator<=>(const PieceKey&) const = default;
  };
  // A row on screen: a piece and the row (QTextLine) inside it.
  struct RowPos {
    PieceKey key;
    int row;
    bool operator==(const RowPos&) const = default;
    auto operator<=>(const RowPos&) const = default;
  };
  struct Piece;

  // Shows text; old_text and new_text, when given, are told to an assistive technology.
  void SetText(std::shared_ptr<const MemoText> text, const QString* old_text, const QString* new_text);
  qsizetype LineStart(qsizetype line) const;
  qsizetype LineEnd(qsizetype line) const;  // before its "\n"
  qsizetype LineOf(qsizetype position) const;
  qsizetype PieceCount(qsizetype line) const;
  qsizetype PieceStart(qsizetype line, qsizetype piece) const;  // absolute position
  qsizetype PieceEnd(qsizetype line, qsizetype piece) const;
  PieceKey PieceOf(qsizetype position) const;
  void CheckWidth();
  Piece& Layout(PieceKey key);
  int RowCount(PieceKey key);
  bool NextRow(RowPos& pos);
  bool PreviousRow(RowPos& pos);
  RowPos RowOf(qsizetype position);
  qreal WrapWidth() const;
  static qreal TopY(const RowPos& top);

  RowPos LastTop();  // the top that shows the text's last row at the bottom
  int BarValue(const RowPos& top);
  void SetTop(RowPos top);
  void ScrollRows(int rows);
  void UpdateBar();
  void EnsureVisible(qsizetype position);
  // on_character: the character under the point rather than the gap nearest to it.
  qsizetype PositionAt(QPoint point, bool on_character = false);
  // The box of the character at position in viewport coordinates; empty when that
  // character is not on screen.
  QRect CharacterRect(qsizetype position);
  void MoveCaret(qsizetype position, bool keep_anchor);
  qsizetype VerticalMove(qsizetype from, int rows);
  // [first, second) of the run of word characters, blanks or other characters at
  // position inside its line (the one before it at the line's end); empty on an empty line.
  std::pair<qsizetype, qsizetype> WordAt(qsizetype position) const;
  std::pair<qsizetype, qsizetype> LineAt(qsizetype position) const;  // without the "\n"
  void SelectUnit(std::pair<qsizetype, qsizetype> unit, DragUnit kind);
  void DragTo(QPoint point);
  // Tells a listening assistive technology how the caret and selection moved.
  void Announce(qsizetype old_anchor, qsizetype old_caret);
  void RestartBlink();
  void AutoScroll();

  std::shared_ptr<const MemoText> text_;
  std::map<PieceKey, std::unique_ptr<Piece>> pieces_;  // laid out at the current width
  qreal laid_out_width_ = -1;
  RowPos top_{{0, 0}, 0};
  int bar_steps_ = kBarSteps;
  qsizetype lines_per_step_ = 1;  // above 1 for a text of more lines than the bar has values
  qsizetype anchor_ = 0;
  qsizetype caret_ = 0;
  qreal caret_x_ = -1;  // kept over vertical moves; -1 when not set
  bool caret_shown_ = false;
  bool selecting_ = false;
  DragUnit drag_unit_ = DragUnit::kCharacter;
  std::pair<qsizetype, qsizetype> drag_origin_;  // the word or line first selected
  QElapsedTimer since_double_click_;               // for telling a triple click
  QPoint double_click_point_;
  int watching_ = 0;  // open SelectionWatch scopes
  QPoint drag_point_;
  QTimer* blink_;
  QTimer* drag_scroll_;
  int wheel_rest_ = 0;
};

}  // namespace keyw
