// The window as designed, its services, and the search driven through its buttons.
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <sys/stat.h>

#include "app_test_support.h"
#include "platform/code_page.h"
#include "platform/file_reading.h"
#include "platform/folder_listing.h"
#include "tests/search/fake_folder_lister.h"

using namespace keyw;
using namespace keyw::test;

// Checks the main form from outside: its geometry and texts, its keyboard order, its error box,
// and searches started through the Search helper with their results read back from the list box.
// Tests that need a window build their own TForm1, and those that search work on a fresh temporary
// folder or a fake listing. Results are read straight after Search returns, so the tests rely on
// it coming back once the search has ended. Focus, layout and the delayed close settle through the
// event loop, and are polled with QTRY macros instead.
class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void designedControls();
  void tabOrderSkipsHiddenButtons();
  void memoWasAKeyboardTrap();
  void scrollBarsWhenSmallerProgressBarStretches();
  void errorBoxAppendsAFullStop();
  void searchListsFilesAndReturnsToIdle();
  void blankMaskShowsOneErrorAndKeepsEntries();
  void stopEndsTheSearch();
  void failureInATriggeredHandlerEndsTheChain();
  void closeDuringAHandlerWaits();
};

void WindowTest::designedControls() {
  TForm1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QCOMPARE(form.windowTitle(), QString("Form1"));
  QCOMPARE(form.objectName(), QString("Form1"));
  QCOMPARE(ApplicationTitleText(), QString("window_test"));

  // The expected numbers are design units for a font 13 pixels high, so they grow with the font in
  // use. With a height of 26 the scale is 2 and a button 89 wide is expected at 178; with 16, a
  // left edge of 8 becomes 9.85 and rounds to 10.
  const double scale = QFontMetrics(form.font()).height() / 13.0;
  auto s = [scale](int v) { return static_cast<int>(std::lround(v * scale)); };
  struct Expected {
    const char* name;
    int left, top, width, height;
    bool visible;
  } controls[] = {
      {"JvDirectoryBox1", 8, 16, 481, 21, true}, {"btnCancel", 502, 14, 89, 27, true},
      {"btnSearch", 502, 15, 89, 25, true},      {"Button3", 512, 48, 75, 25, true},
      {"Edit1", 8, 56, 481, 21, true},           {"ListBox2", 8, 80, 481, 57, true},
      {"Button1", 512, 80, 75, 25, false},       {"Button2", 512, 112, 75, 25, false},
      {"ListView1", 8, 144, 289, 97, true},      {"ListView2", 303, 144, 290, 97, true},
      {"Memo1", 8, 248, 585, 145, true},
  };
  // Looking the controls up by object name means a renamed one fails here, with its name as the
  // message, before its null pointer is used.
  for (const Expected& c : controls) {
    auto* w = form.findChild<QWidget*>(c.name);
    QVERIFY2(w != nullptr, c.name);
    QCOMPARE(w->geometry(), QRect(s(c.left), s(c.top), s(c.width), s(c.height)));
    QCOMPARE(w->isVisible(), c.visible);
  }
  QCOMPARE(form.btnSearch->text(), QString("Найти"));
  QCOMPARE(form.btnCancel->text(), QString("Остановить"));
  QVERIFY(!form.btnSearch->icon().isNull() && !form.btnCancel->icon().isNull());
  QCOMPARE(form.Button3->text(), QString("Button3"));
  QCOMPARE(form.Label4->text(), QString("Расширения для поиска:"));
  QCOMPARE(form.Label4->pos(), QPoint(s(8), s(40)));
  QCOMPARE(form.Edit1->text(), QString("*.htm;*html;*.txt"));
  QCOMPARE(form.Memo1->toPlainText(), QString("Memo1"));
  QVERIFY(form.Memo1->isReadOnly());
  QCOMPARE(form.ListBox2->model()->rowCount(), 0);
  // "Найти" lies on "Остановить": later siblings are drawn on top.
  const QObjectList siblings = form.btnSearch->parent()->children();
  QVERIFY(siblings.indexOf(form.btnSearch) > siblings.indexOf(form.btnCancel));

  for (WordTable* table : {form.ListView1, form.ListView2}) {
    QCOMPARE(table->model()->columnCount(), 2);
    QCOMPARE(table->model()->headerData(0, Qt::Horizontal).toString(), QString("Число"));
    QCOMPARE(table->model()->headerData(1, Qt::Horizontal).toString(), QString("Слово"));
    // Column widths are compared as plain numbers, without s(), so they stay 85 and 200 whatever
    // the font.
    QCOMPARE(table->columnWidth(0), 85);
    QCOMPARE(table->columnWidth(1), 200);
    QVERIFY(table->showGrid());
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!table->horizontalHeader()->sectionsClickable());
  }
  QCOMPARE(form.ProgressBar->Max(), 100);
  QCOMPARE(form.ProgressBar->Position(), 0);
  // QRect::bottom() is top + height - 1 on both sides, so equality means the bar touches the lower
  // edge with no gap.
  QCOMPARE(form.ProgressBar->geometry().bottom(), form.rect().bottom());
  QCOMPARE(form.ProgressBar->width(), form.width());
  QCOMPARE(form.size(), QSize(s(613), s(416)));
}

// Walks the Tab key from ListView1 to the memo and checks the control reached at every stop.
// Hidden widgets can't take focus by Tab, which is why Button1 and Button2 are missing from the
// expected list.
void WindowTest::tabOrderSkipsHiddenButtons() {
  TForm1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  // Without an active window QApplication::focusWidget() is null, so the focus checks below would
  // have nothing to compare.
  QApplication::setActiveWindow(&form);
  form.ListView1->setFocus();
  QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.ListView1));
  // Idle after a search: "Остановить" is hidden, so it drops out of the order.
  form.btnCancel->hide();
  const std::vector<QWidget*> expected = {form.btnSearch, form.JvDirectoryBox1->edit(), form.Edit1,
                                          form.ListBox2,  form.Button3,                 form.ListView2,
                                          form.Memo1};
  for (QWidget* next : expected) {
    // The key goes to whichever widget has focus now, so a wrong stop fails at once and the walk
    // does not carry on from it.
    QWidget* before = QApplication::focusWidget();
    QTest::keyClick(before, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), next);
    QVERIFY(QApplication::focusWidget() != form.Button1 && QApplication::focusWidget() != form.Button2);
  }
  QTest::keyClick(form.Memo1, Qt::Key_Tab);  // the memo keeps Tab
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.Memo1));
}

// Goes round the whole ring of controls with Ctrl+Tab and its reverse, starting and ending at the
// memo, then shows that plain Tab and Shift+Tab still don't leave it.
void WindowTest::memoWasAKeyboardTrap() {
  TForm1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QApplication::setActiveWindow(&form);
  QTRY_VERIFY(form.isActiveWindow());
  form.btnCancel->hide();  // idle after a search
  // The keyboard order, starting after the memo and ending at it.
  const std::vector<QWidget*> order = {form.ListView1, form.btnSearch, form.JvDirectoryBox1->edit(),
                                       form.Edit1,     form.ListBox2,  form.Button3,
                                       form.ListView2, form.Memo1};
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool forward;
  } cases[] = {
      {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, true},
      {"Ctrl+Shift+Tab", Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, false},
      {"Ctrl+Shift+Backtab (X11's Ctrl+Shift+Tab)", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, false},
  };
  for (const Case& c : cases) {
    // Every case has to start at the memo, because order[0] is the control that follows it.
    form.Memo1->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.Memo1));
    // From every control in turn, round to the memo again.
    for (size_t i = 0; i < order.size(); ++i) {
      // Forward, step i lands on order[i]. Backward with 8 controls the index is (14 - i) % 8:
      // step 0 gives 6 (ListView2), step 6 gives 0 (ListView1), and step 7 gives 7, the memo
      // again. Adding the size twice keeps the unsigned subtraction from going below zero.
      QWidget* expected = c.forward ? order[i] : order[(2 * order.size() - 2 - i) % order.size()];
      QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers);
      QTRY_VERIFY2(QApplication::focusWidget() == expected,
                   qPrintable(QString("%1, step %2: %3").arg(c.name).arg(i).arg(QApplication::focusWidget()->objectName())));
    }
  }
  // Tab and Shift+Tab stay in the memo.
  for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
    // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, so the pair is sent in that
    // form.
    QTest::keyClick(form.Memo1, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.Memo1));
  }
}

// Grows the window, then shrinks it below its designed size. Only the progress bar follows the
// window; the other controls keep their place, and scroll bars make up for the lost room.
void WindowTest::scrollBarsWhenSmallerProgressBarStretches() {
  TForm1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  auto* area = form.findChild<QScrollArea*>("ScrollArea");
  // Taken before the first resize, so the later comparison shows that the memo neither moved nor
  // stretched.
  const QRect memo = form.Memo1->geometry();
  form.resize(form.width() + 200, form.height() + 100);
  QTRY_COMPARE(form.ProgressBar->width(), form.width());
  QCOMPARE(form.ProgressBar->geometry().bottom(), form.rect().bottom());
  QCOMPARE(form.Memo1->geometry(), memo);
  QVERIFY(!area->horizontalScrollBar()->isVisible());
  form.resize(300, 200);
  QTRY_VERIFY(area->horizontalScrollBar()->isVisible());
  QVERIFY(area->verticalScrollBar()->isVisible());
}

// The cases pin a rule on the last character's code: "r" and "2" (50) lie above "." (46) and get a
// stop, while ")" (41) and "." itself do not. An empty message stays empty.
void WindowTest::errorBoxAppendsAFullStop() {
  struct Case {
    const char *message, *shown;
  } cases[] = {
      {"Stream write error", "Stream write error."},
      {"Ends in a stop.", "Ends in a stop."},
      {"List index out of bounds (3)", "List index out of bounds (3)"},  // ")" is below "."
      {"Code 42", "Code 42."},
      {"", ""},
  };
  for (const Case& c : cases) QCOMPARE(WithFinalStop(c.message), std::string(c.shown));
  BoxRecorderScope recorder;
  ShowErrorBox("Search string cannot be blank");
  QCOMPARE(recorder.boxes.size(), size_t(1));
  QCOMPARE(recorder.boxes[0].kind, BoxKind::kError);
  QCOMPARE(recorder.boxes[0].caption, ApplicationTitleText());
  QCOMPARE(recorder.boxes[0].text, QString("Search string cannot be blank."));
}

// Covers matching and descent in one tree: b.TXT is found despite its capitals, c.png is left out,
// and both the subfolder and the hidden folder are entered.
void WindowTest::searchListsFilesAndReturnsToIdle() {
  TempFolder tree;
  tree.Write("a.htm", "x");
  tree.Write("b.TXT", "x");
  tree.Write("c.png", "x");
  tree.Write("sub/d.html", "x");
  tree.Write(".hidden/e.htm", "x");
  TForm1 form;
  form.show();
  BoxRecorderScope recorder;
  // The root is given without and with a trailing slash; both must produce paths with a single
  // slash after the root.
  for (const std::string& root : {tree.path(), tree.path() + "/"}) {
    Search(form, root);
    std::vector<std::string> found = ListedFiles(form);
    // A folder is listed in whatever order the system gives, so the names are sorted before
    // comparing. The ".hidden" entry comes first because "." sorts before letters.
    std::sort(found.begin(), found.end());
    const std::string r = tree.path() + "/";
    QCOMPARE(found, (std::vector<std::string>{r + ".hidden/e.htm", r + "a.htm", r + "b.TXT", r + "sub/d.html"}));
    // Still 4 on the second pass, not 8: a new search replaces the earlier entries.
    QCOMPARE(form.ListBox2->model()->rowCount(), 4);
    QVERIFY(form.btnSearch->isVisible() && form.btnSearch->isEnabled());
    QVERIFY(!form.btnCancel->isVisible() && !form.btnCancel->isEnabled());
  }
  // A folder that does not exist gives an empty list and no error box, and the four earlier
  // entries are gone.
  Search(form, tree / "missing");
  QCOMPARE(ListedFiles(form).size(), size_t(0));
  QVERIFY(recorder.boxes.empty());
}

// Masks are tried from left to right and the blank one fails only when a name gets as far as it.
// With "*.htm;;*.txt", only.htm stops at the first mask, whereas z.txt misses it and raises the
// error.
void WindowTest::blankMaskShowsOneErrorAndKeepsEntries() {
  TempFolder tree;
  tree.Write("only.htm", "x");
  TForm1 form;
  form.show();
  BoxRecorderScope recorder;
  Search(form, tree.path(), "*.htm;;*.txt");
  QCOMPARE(recorder.boxes.size(), size_t(0));  // every name matched the first mask
  QCOMPARE(ListedFiles(form), std::vector<std::string>{tree / "only.htm"});
  tree.Write("z.txt", "x");
  tree.Write("y.txt", "x");
  Search(form, tree.path(), "*.htm;;*.txt");
  QCOMPARE(recorder.boxes.size(), size_t(1));
  QCOMPARE(recorder.boxes[0].text, QString("Search string cannot be blank."));
  // The names the system lists before the first one that reaches the blank mask stay.
  std::vector<std::string> before_blank;
  ListingStatus status;
  // The same folder is listed again to learn the system's order. If it gives only.htm before
  // z.txt, one entry is expected; if z.txt comes first, none is.
  const std::unique_ptr<FolderListing> listing = SystemFolderLister().Open(tree.path() + "/", &status);
  QVERIFY(listing != nullptr);
  for (FolderEntry entry; listing->Next(entry);) {
    // These two entries don't end in ".htm", so without the skip they would break the loop before
    // a real file was seen.
    if (entry.name == "." || entry.name == "..") continue;
    if (!entry.name.ends_with(".htm")) break;
    before_blank.push_back(tree / entry.name);
  }
  QCOMPARE(ListedFiles(form), before_blank);
  QVERIFY(form.btnSearch->isVisible() && form.btnSearch->isEnabled());
  QVERIFY(!form.btnCancel->isVisible());
  QVERIFY(!form.JvSearchFile1.Running());

  // In a listing order of our choosing the entry found before the blank mask is reached
  // is always there.
  FakeFolderLister lister;
  // Registered with a trailing slash although the search is given "/site", matching the form in
  // which the folder is asked for.
  lister.Add("/site/", {"only.htm", "z.txt", "y.txt"});
  // The form works with the lister declared just above it; locals are destroyed in reverse order,
  // so the lister outlives the form.
  TForm1 fixed(lister);
  fixed.show();
  Search(fixed, "/site", "*.htm;;*.txt");
  // The recorder still holds the box from the search in the real folder, hence two boxes and index
  // 1 for the new one.
  QCOMPARE(recorder.boxes.size(), size_t(2));
  QCOMPARE(recorder.boxes[1].text, QString("Search string cannot be blank."));
  QCOMPARE(ListedFiles(fixed), std::vector<std::string>{"/site/only.htm"});
  QVERIFY(fixed.btnSearch->isVisible() && !fixed.btnCancel->isVisible());
}

void WindowTest::stopEndsTheSearch() {
  TempFolder tree;
  for (int i = 0; i < 200; ++i) tree.Write("f" + std::to_string(i) + ".htm", "x");
  TForm1 form;
  form.show();
  size_t found = 0;
  // Replaces the form's own handler, so it calls that handler itself to keep the list filling. The
  // click comes after the third name is added, and exactly three of the 200 files must be listed.
  form.JvSearchFile1.OnFindFile = [&](std::string_view name) {
    form.JvSearchFile1FindFile(nullptr, name);
    if (++found == 3) ClickButton(form.btnCancel);  // the user clicks "Остановить"
  };
  Search(form, tree.path());
  QCOMPARE(ListedFiles(form).size(), size_t(3));
  QVERIFY(form.btnSearch->isVisible() && !form.btnCancel->isVisible());
}

// Clicking a list entry sets off a chain of handlers. An error inside it must show one box, stop
// what would follow, and leave the form usable, with no analysis marked as running.
void WindowTest::failureInATriggeredHandlerEndsTheChain() {
  TempFolder tree;
  const std::string page = tree.Write("p.htm", "<p>word word word word</p>");
  TForm1 form;
  form.show();
  BoxRecorderScope recorder;
  Search(form, tree.path());
  // The scan inside Button1Click (triggered from ListBox2Click) cannot open the file.
  testing_hooks::FailOpenForReading(page, EACCES);
  ClickListEntry(form.ListBox2, 0);
  // Called before the first check, because a failed QCOMPARE returns from the test at once and
  // would leave the open failure set for later tests.
  testing_hooks::FailOpenForReading("", 0);
  QCOMPARE(recorder.boxes.size(), size_t(1));
  QCOMPARE(recorder.boxes[0].kind, BoxKind::kError);
  // Only the start is compared; the rest of the message is left open.
  QVERIFY(recorder.boxes[0].text.startsWith("Cannot open file \"" + QString::fromStdString(page) + "\". "));
  QCOMPARE(form.windowTitle(), QString("p.htm"));  // what ran before the failure stays
  QCOMPARE(form.ListView1->model()->rowCount(), 0);
  QVERIFY(!form.AnalysisRunning());
  QVERIFY(form.Button3->isEnabled());
}

// Closes the window from inside a running search. The request must be held back until the click
// handler has finished, so all 50 files are listed first.
void WindowTest::closeDuringAHandlerWaits() {
  TempFolder tree;
  for (int i = 0; i < 50; ++i) tree.Write("f" + std::to_string(i) + ".htm", "x");
  TForm1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  bool closed_inside = false;
  bool visible_after_close = false;
  form.JvSearchFile1.OnFindFile = [&](std::string_view name) {
    form.JvSearchFile1FindFile(nullptr, name);
    // The handler runs for every file found, but the close is requested only at the first, leaving
    // the other 49 to show that the search goes on.
    if (!closed_inside) {
      closed_inside = true;
      form.close();  // arrives while btnSearchClick runs
      // Stored and checked after the search, since a failing QVERIFY inside the lambda would leave
      // only the lambda, not the test.
      visible_after_close = form.isVisible();
    }
  };
  Search(form, tree.path());
  QVERIFY(closed_inside);
  QVERIFY(visible_after_close);
  QCOMPARE(ListedFiles(form).size(), size_t(50));  // the search ran to its end
  QTRY_VERIFY(!form.isVisible());                  // then the window closed
}

// Supplies main(), which creates the QApplication the widgets need and runs the private slots in
// their declared order.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
