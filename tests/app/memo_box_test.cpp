// The memo viewer on its own: wrapping and scrolling through a long line, selection by
// keys and mouse, copying, select(), the Tab key, and what screen readers see of it.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>

#include "app/byte_memo_text.h"
#include "app/memo_box.h"

using namespace keyw;

namespace {
// A memo of a fixed size, shown and focused.
struct Shown {
  explicit Shown(const QString& text, QSize size = {300, 120}) {
    memo.resize(size);
    memo.show();
    memo.activateWindow();
    memo.setFocus();
    memo.SetText(text);
  }
  QPoint At(qsizetype line, const QString& before) const {
    const QFontMetrics metrics(memo.font());
    return {MemoBox::kMargin + metrics.horizontalAdvance(before),
            MemoBox::kMargin + static_cast<int>(line) * metrics.height() + metrics.height() / 2};
  }
  MemoBox memo;
};

QString Words(int count) { return QString("word ").repeated(count); }
}  // namespace

class MemoBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void longLineWrapsAtWordsAndScrollsByRows();
  void longWordIsBrokenAndScrolledThrough();
  void barMovesThroughALongLine();
  void endKeysShowTheLastRow();
  void resizeKeepsTheTopCharacter();
  void keysSelect_data();
  void keysSelect();
  void mouseSelectsDragsAndExtends();
  void copyAndContextActions();
  void selectClampsAndScrollsIntoView();
  void keepsTabAndReadOnly();
  void wordAndLineDrags_data();
  void wordAndLineDrags();
  void accessibleTextCaretAndSelection();
  void accessibleTextAtOffset_data();
  void accessibleTextAtOffset();
  void accessibleGeometryIsOnScreenOnly();
  void asciiTextReadsAsTheTextHeldWhole();
};

// A 1 MB line of words: every row starts at a word, also across the pieces the line is
// laid out in, and the rows follow one another without a gap.
void MemoBoxTest::longLineWrapsAtWordsAndScrollsByRows() {
  Shown shown(Words(200000) + "\nend");
  MemoBox& memo = shown.memo;
  QCOMPARE(memo.lineCount(), 2);
  qsizetype previous = memo.firstVisiblePosition();
  QCOMPARE(previous, 0);
  qsizetype row_length = 0;
  for (int row = 1; row <= 1200; ++row) {  // past the first two piece boundaries
    QTest::keyClick(&memo, Qt::Key_Down, Qt::ControlModifier);
    const qsizetype first = memo.firstVisiblePosition();
    QCOMPARE(first % 5, 0);
    QVERIFY(first > previous);
    if (row == 1) row_length = first;
    QVERIFY2(first - previous <= row_length, "a row no longer than the first");
    QCOMPARE(memo.firstVisibleRowInLine(), row);
    previous = first;
  }
  QVERIFY(previous > 2 * MemoBox::kPieceChars);
  // The wheel scrolls by rows too: three rows a notch, back up.
  const int before = memo.firstVisibleRowInLine();
  QWheelEvent wheel(QPointF(10, 10), memo.mapToGlobal(QPointF(10, 10)), {}, QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(memo.viewport(), &wheel);
  QCOMPARE(memo.firstVisibleRowInLine(), before - QApplication::wheelScrollLines());
}

void MemoBoxTest::longWordIsBrokenAndScrolledThrough() {
  Shown shown(QString(40000, u'x'));
  MemoBox& memo = shown.memo;
  QTest::keyClick(&memo, Qt::Key_Down, Qt::ControlModifier);
  const qsizetype row = memo.firstVisiblePosition();
  QVERIFY(row > 0 && row < 200);
  QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
  QVERIFY(memo.firstVisiblePosition() > 40000 - 20 * row);
  QCOMPARE(memo.caretPosition(), 40000);
}

// The bar is in steps of a line plus shares of it: moving it to the middle of a single
// long line shows the middle of that line.
void MemoBoxTest::barMovesThroughALongLine() {
  const QString line = Words(100000);
  Shown shown(line);
  MemoBox& memo = shown.memo;
  QScrollBar* bar = memo.verticalScrollBar();
  QVERIFY(bar->maximum() > MemoBox::kBarSteps / 2);
  bar->setValue(MemoBox::kBarSteps / 2);
  const qsizetype middle = memo.firstVisiblePosition();
  QVERIFY2(std::abs(middle - line.size() / 2) < 200, qPrintable(QString::number(middle)));
  QTest::keyClick(&memo, Qt::Key_Down, Qt::ControlModifier);
  QVERIFY(memo.firstVisiblePosition() > middle);
  QVERIFY(bar->value() - MemoBox::kBarSteps / 2 <= 1);  // a row is less than a step here
  // The bar's arrow moves one row.
  const int row = memo.firstVisibleRowInLine();
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  QCOMPARE(memo.firstVisibleRowInLine(), row + 1);
}

void MemoBoxTest::endKeysShowTheLastRow() {
  QStringList lines;
  for (int i = 0; i < 1000; ++i) lines << QString("line %1").arg(i);
  Shown shown(lines.join('\n'));
  MemoBox& memo = shown.memo;
  // At the end the last row sits above the bottom margin, the rows above it at the top.
  const int rows = (memo.viewport()->height() - MemoBox::kScrolledMargin - MemoBox::kMargin) / memo.fontMetrics().height();
  QCOMPARE(memo.verticalScrollBar()->maximum(), (1000 - rows) * MemoBox::kBarSteps);
  QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
  QCOMPARE(memo.caretPosition(), memo.toPlainText().size());
  QCOMPARE(memo.verticalScrollBar()->value(), memo.verticalScrollBar()->maximum());
  QTest::keyClick(&memo, Qt::Key_PageUp);
  QVERIFY(memo.verticalScrollBar()->value() < memo.verticalScrollBar()->maximum());
  QTest::keyClick(&memo, Qt::Key_Home, Qt::ControlModifier);
  QCOMPARE(memo.verticalScrollBar()->value(), 0);
  QCOMPARE(memo.caretPosition(), 0);
  QTest::keyClick(&memo, Qt::Key_PageDown);
  QCOMPARE(memo.firstVisiblePosition(), memo.toPlainText().indexOf(QString("line %1").arg(memo.verticalScrollBar()->value() / MemoBox::kBarSteps)));
  QVERIFY(memo.firstVisiblePosition() > 0);
}

void MemoBoxTest::resizeKeepsTheTopCharacter() {
  Shown shown(Words(20000));
  MemoBox& memo = shown.memo;
  for (int i = 0; i < 30; ++i) QTest::keyClick(&memo, Qt::Key_Down, Qt::ControlModifier);
  const qsizetype first = memo.firstVisiblePosition();
  memo.resize(500, 120);
  QVERIFY(memo.firstVisiblePosition() <= first);
  QVERIFY(memo.firstVisiblePosition() > first - 100);
  QVERIFY(memo.firstVisibleRowInLine() < 30);
}

void MemoBoxTest::keysSelect_data() {
  QTest::addColumn<QList<QKeyCombination>>("keys");
  QTest::addColumn<qsizetype>("start");
  QTest::addColumn<QString>("selected");
  using K = QKeyCombination;
  const K shift_right(Qt::ShiftModifier, Qt::Key_Right);
  QTest::newRow("shift+right") << QList<K>{shift_right, shift_right, shift_right} << qsizetype(0) << "alp";
  QTest::newRow("shift+end") << QList<K>{K(Qt::ShiftModifier, Qt::Key_End)} << qsizetype(0) << "alpha beta";
  QTest::newRow("shift+down") << QList<K>{K(Qt::Key_Right), K(Qt::ShiftModifier, Qt::Key_Down)} << qsizetype(1)
                              << "lpha beta\ng";
  QTest::newRow("over the line break") << QList<K>{K(Qt::Key_End), shift_right, shift_right} << qsizetype(10)
                                       << "\ng";
  QTest::newRow("shift+home back") << QList<K>{K(Qt::Key_Down), K(Qt::Key_End), K(Qt::ShiftModifier, Qt::Key_Home)}
                                   << qsizetype(11) << "gamma";
  QTest::newRow("ctrl+shift+right") << QList<K>{K(Qt::ShiftModifier | Qt::ControlModifier, Qt::Key_Right)}
                                    << qsizetype(0) << "alpha ";
  QTest::newRow("ctrl+a") << QList<K>{shift_right, K(Qt::ControlModifier, Qt::Key_A)} << qsizetype(0)
                          << "alpha beta\ngamma";
  QTest::newRow("right ends a selection") << QList<K>{shift_right, shift_right, K(Qt::Key_Right)} << qsizetype(2)
                                          << "";
  QTest::newRow("ctrl+shift+end") << QList<K>{K(Qt::Key_Right), K(Qt::ShiftModifier | Qt::ControlModifier, Qt::Key_End)}
                                  << qsizetype(1) << "lpha beta\ngamma";
}

void MemoBoxTest::keysSelect() {
  QFETCH(QList<QKeyCombination>, keys);
  QFETCH(qsizetype, start);
  QFETCH(QString, selected);
  Shown shown("alpha beta\ngamma");
  for (const QKeyCombination key : keys) QTest::keyClick(&shown.memo, key.key(), key.keyboardModifiers());
  QCOMPARE(shown.memo.selectionStart(), start);
  QCOMPARE(shown.memo.selectedText(), selected);
}

void MemoBoxTest::mouseSelectsDragsAndExtends() {
  Shown shown("alpha beta\ngamma delta");
  MemoBox& memo = shown.memo;
  QWidget* view = memo.viewport();
  // Press in "alpha", drag into "gamma".
  QTest::mousePress(view, Qt::LeftButton, {}, shown.At(0, "al"));
  QTest::mouseMove(view, shown.At(1, "gam"));
  QTest::mouseRelease(view, Qt::LeftButton, {}, shown.At(1, "gam"));
  QCOMPARE(memo.selectedText(), QString("pha beta\ngam"));
  // Shift+click extends from the same anchor.
  QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, shown.At(0, "alpha be"));
  QCOMPARE(memo.selectedText(), QString("pha be"));
  // A double click selects the word.
  QTest::mouseDClick(view, Qt::LeftButton, {}, shown.At(1, "gamma de"));
  QCOMPARE(memo.selectedText(), QString("delta"));
  QCOMPARE(memo.selectionStart(), 17);
  // A click below the text and right of it puts the caret at its end.
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(view->width() - 3, view->height() - 3));
  QCOMPARE(memo.caretPosition(), memo.toPlainText().size());
  QCOMPARE(memo.selectedText(), QString());
}

void MemoBoxTest::copyAndContextActions() {
  Shown shown("alpha beta\ngamma");
  QApplication::clipboard()->setText("before");
  QTest::keyClick(&shown.memo, Qt::Key_C, Qt::ControlModifier);  // nothing selected: nothing copied
  QCOMPARE(QApplication::clipboard()->text(), QString("before"));
  shown.memo.select(6, 7);
  QTest::keyClick(&shown.memo, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QApplication::clipboard()->text(), QString("beta\nga"));
  QTest::keyClick(&shown.memo, Qt::Key_Insert, Qt::ControlModifier);  // the other standard copy key
  QCOMPARE(QApplication::clipboard()->text(), QString("beta\nga"));
}

// select() takes positions in the shown text (one character per line break), clamps
// them, and scrolls the selection into view.
void MemoBoxTest::selectClampsAndScrollsIntoView() {
  QStringList lines;
  for (int i = 0; i < 500; ++i) lines << QString("line %1").arg(i, 3, 10, QChar('0'));
  Shown shown(lines.join('\n'));
  MemoBox& memo = shown.memo;
  const qsizetype at = memo.toPlainText().indexOf("line 400");
  memo.select(at + 5, 3);
  QCOMPARE(memo.selectedText(), QString("400"));
  QVERIFY(memo.firstVisiblePosition() <= at);
  QVERIFY(memo.firstVisiblePosition() > memo.toPlainText().indexOf("line 390"));
  memo.select(10, 0);
  QCOMPARE(memo.firstVisiblePosition(), 9);  // back up: the row becomes the top row
  memo.select(memo.toPlainText().size() - 2, 100);
  QCOMPARE(memo.selectedText(), QString("99"));
  memo.select(-1, 4);
  QCOMPARE(memo.selectionStart(), 0);
  QCOMPARE(memo.selectedText(), QString("line"));
}

void MemoBoxTest::keepsTabAndReadOnly() {
  QWidget window;
  auto* memo = new MemoBox(&window);
  auto* other = new QWidget(&window);
  other->setFocusPolicy(Qt::StrongFocus);
  window.show();
  window.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&window));
  memo->SetText("text");
  memo->setFocus();
  QTest::keyClick(memo, Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(memo));
  QTest::keyClick(memo, Qt::Key_Backtab, Qt::ShiftModifier);
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(memo));
  QTest::keyClicks(memo, "xyz");
  QCOMPARE(memo->toPlainText(), QString("text"));
  QVERIFY(memo->isReadOnly());
  QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

// A double click selects a word and a triple click the line; dragging on with the button
// down extends by whole words or lines, forwards and backwards from the first one.
void MemoBoxTest::wordAndLineDrags_data() {
  QTest::addColumn<int>("clicks");
  QTest::addColumn<int>("line_to");
  QTest::addColumn<QString>("to");  // drag to just after this part of the line; empty: no drag
  QTest::addColumn<QString>("selected");
  QTest::newRow("double click") << 2 << 1 << "" << "gamma";
  QTest::newRow("by words forward") << 2 << 1 << "gamma de" << "gamma delta";
  QTest::newRow("by words backward") << 2 << 0 << "alpha b" << "beta\ngamma";
  QTest::newRow("by words to the line's end") << 2 << 2 << "epsilon and more" << "gamma delta\nepsilon";
  QTest::newRow("triple click") << 3 << 1 << "" << "gamma delta";
  QTest::newRow("by lines forward") << 3 << 2 << "ep" << "gamma delta\nepsilon";
  QTest::newRow("by lines backward") << 3 << 0 << "al" << "alpha beta\ngamma delta";
}

void MemoBoxTest::wordAndLineDrags() {
  QFETCH(int, clicks);
  QFETCH(int, line_to);
  QFETCH(QString, to);
  QFETCH(QString, selected);
  Shown shown("alpha beta\ngamma delta\nepsilon");
  QWidget* view = shown.memo.viewport();
  const QPoint at = shown.At(1, "ga");
  QTest::mouseDClick(view, Qt::LeftButton, {}, at);
  if (clicks == 3) {
    QTest::mouseRelease(view, Qt::LeftButton, {}, at);
    QTest::mousePress(view, Qt::LeftButton, {}, at);
  }
  const QPoint end = to.isEmpty() ? at : shown.At(line_to, to) - QPoint(1, 0);
  if (end != at) QTest::mouseMove(view, end);
  QTest::mouseRelease(view, Qt::LeftButton, {}, end);
  QCOMPARE(shown.memo.selectedText(), selected);
}

// The interface a screen reader asks: role and states, characters, the caret and the
// selection, set from both sides.
void MemoBoxTest::accessibleTextCaretAndSelection() {
  Shown shown("alpha beta\ngamma delta");
  MemoBox& memo = shown.memo;
  QAccessibleInterface* memo_interface = QAccessible::queryAccessibleInterface(&memo);
  QVERIFY(memo_interface);
  QCOMPARE(memo_interface->role(), QAccessible::EditableText);
  const QAccessible::State state = memo_interface->state();
  QVERIFY(state.readOnly && state.multiLine && state.focusable);
  QVERIFY(!state.editable);
  QAccessibleTextInterface* text = memo_interface->textInterface();
  QVERIFY(text);
  QCOMPARE(text->characterCount(), 22);
  QCOMPARE(text->text(6, 13), QString("beta\nga"));
  QCOMPARE(text->text(20, 99), QString("ta"));
  QCOMPARE(text->selectionCount(), 0);
  memo.select(6, 7);
  QCOMPARE(text->cursorPosition(), 13);
  QCOMPARE(text->selectionCount(), 1);
  int start = -1;
  int end = -1;
  text->selection(0, &start, &end);
  QCOMPARE(std::pair(start, end), std::pair(6, 13));
  text->setSelection(0, 17, 11);  // backwards: the caret at the start
  QCOMPARE(memo.selectedText(), QString("gamma "));
  QCOMPARE(memo.caretPosition(), 11);
  text->removeSelection(0);
  QCOMPARE(text->selectionCount(), 0);
  QCOMPARE(memo.caretPosition(), 11);
  text->setCursorPosition(3);
  QCOMPARE(memo.caretPosition(), 3);
}

void MemoBoxTest::accessibleTextAtOffset_data() {
  QTest::addColumn<int>("where");  // -1 before, 0 at, 1 after the offset
  QTest::addColumn<int>("offset");
  QTest::addColumn<int>("type");  // a QAccessible::TextBoundaryType
  QTest::addColumn<QString>("expected");
  QTest::addColumn<int>("start");
  const int word = QAccessible::WordBoundary;
  const int line = QAccessible::LineBoundary;
  const int character = QAccessible::CharBoundary;
  // "alpha beta\ngamma delta\n": beta at 6, the first break at 10, delta at 17, size 23.
  QTest::newRow("word") << 0 << 7 << word << "beta" << 6;
  QTest::newRow("blanks") << 0 << 5 << word << " " << 5;
  QTest::newRow("a break is a word of its own") << 0 << 10 << word << "\n" << 10;
  QTest::newRow("word before") << -1 << 7 << word << " " << 5;
  QTest::newRow("word after") << 1 << 7 << word << "\n" << 10;
  QTest::newRow("line with its break") << 0 << 3 << line << "alpha beta\n" << 0;
  QTest::newRow("line at its break") << 0 << 10 << line << "alpha beta\n" << 0;
  QTest::newRow("line before") << -1 << 13 << line << "alpha beta\n" << 0;
  QTest::newRow("line after") << 1 << 3 << line << "gamma delta\n" << 11;
  QTest::newRow("empty last line") << 0 << 23 << line << "" << 23;
  QTest::newRow("character") << 0 << 2 << character << "p" << 2;
  QTest::newRow("no character at the end") << 0 << 23 << character << "" << -1;
  QTest::newRow("offset out of range") << 0 << 24 << word << "" << -1;
}

void MemoBoxTest::accessibleTextAtOffset() {
  QFETCH(int, where);
  QFETCH(int, offset);
  QFETCH(int, type);
  QFETCH(QString, expected);
  QFETCH(int, start);
  const auto boundary = static_cast<QAccessible::TextBoundaryType>(type);
  Shown shown("alpha beta\ngamma delta\n");
  QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&shown.memo)->textInterface();
  int got_start = -2;
  int got_end = -2;
  const QString got = where < 0   ? text->textBeforeOffset(offset, boundary, &got_start, &got_end)
                      : where > 0 ? text->textAfterOffset(offset, boundary, &got_start, &got_end)
                                  : text->textAtOffset(offset, boundary, &got_start, &got_end);
  QCOMPARE(got, expected);
  QCOMPARE(got_start, start);
  QCOMPARE(got_end, start < 0 ? -1 : start + static_cast<int>(expected.size()));
}

// Character boxes and hit tests cover the text on screen; scrolling to a substring
// brings it there.
void MemoBoxTest::accessibleGeometryIsOnScreenOnly() {
  QStringList lines;
  for (int i = 0; i < 500; ++i) lines << QString("line %1").arg(i, 3, 10, QChar('0'));
  Shown shown(lines.join('\n'));
  QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&shown.memo)->textInterface();
  const int far = static_cast<int>(shown.memo.toPlainText().indexOf("line 400"));
  const QRect second = text->characterRect(1);
  QVERIFY(!second.isEmpty());
  QCOMPARE(text->offsetAtPoint(second.center()), 1);
  QCOMPARE(text->offsetAtPoint(shown.memo.viewport()->mapToGlobal(QPoint(-5, 5))), -1);
  QVERIFY(text->characterRect(far).isEmpty());
  text->scrollToSubstring(far, far + 8);
  const QRect shown_far = text->characterRect(far + 5);
  QVERIFY(!shown_far.isEmpty());
  QCOMPARE(text->offsetAtPoint(shown_far.center()), far + 5);
  QVERIFY(text->characterRect(0).isEmpty());
  QCOMPARE(shown.memo.caretPosition(), 0);  // scrolling leaves the caret alone
}

QTEST_MAIN(MemoBoxTest)
#include "memo_box_test.moc"

// A text read from its bytes, one unit each, gives piece by piece what the text decoded
// whole gives: each CR LF one "\n", none after the last line. Bytes without a unit of
// their own (here: not ASCII), or a CR or LF alone, are left to the text held whole.
void MemoBoxTest::asciiTextReadsAsTheTextHeldWhole() {
  auto ascii = std::make_shared<ByteMemoText::Units>();
  for (int b = 0; b < 256; ++b) (*ascii)[static_cast<size_t>(b)] = b < 0x80 ? char16_t(b) : ByteMemoText::kNoUnit;
  const std::string cases[] = {"", "\r\n", "a", "a\r\n", "a\r\nb", "a\r\n\r\n", "\r\n\r\nab\r\n\r\n\r\ncd",
                               "one line\r\ntwo\r\n\r\nfour\r\n"};
  for (const std::string& bytes : cases) {
    const auto text = ByteMemoText::Make(std::make_shared<const std::string>(bytes), ascii);
    QVERIFY(text != nullptr);
    QString whole = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())).replace("\r\n", "\n");
    if (whole.endsWith(u'\n')) whole.chop(1);
    const QStringList lines = whole.split(u'\n');
    QCOMPARE(text->Size(), whole.size());
    QCOMPARE(text->LineCount(), lines.size());
    qsizetype start = 0;
    for (qsizetype line = 0; line < lines.size(); ++line) {
      QCOMPARE(text->LineStart(line), start);
      for (qsizetype p = start; p <= start + lines[line].size(); ++p) {
        if (p < whole.size() || line + 1 == lines.size()) QCOMPARE(text->LineOf(p), line);
      }
      start += lines[line].size() + 1;
    }
    for (qsizetype p = -1; p <= whole.size() + 1; ++p) {
      for (const qsizetype length : {qsizetype{-1}, qsizetype{0}, qsizetype{1}, qsizetype{2}, qsizetype{5}, whole.size() + 3}) {
        QCOMPARE(text->Mid(p, length), whole.mid(std::clamp<qsizetype>(p, 0, whole.size()), std::max<qsizetype>(0, length)));
      }
    }
  }
  for (const std::string& bytes :
       std::vector<std::string>{"a\rb\r\n", "a\nb\r\n", "a\r", "\xC3\xA9\r\n", std::string("a\0\x80", 3)}) {
    QVERIFY(ByteMemoText::Make(std::make_shared<const std::string>(bytes), ascii) == nullptr);
  }
}
