// The window used as a person uses it: selecting files by dragging, right clicks and
// Ctrl+clicks, resting the pointer on a word table, watching the file list during a big
// search, walking the keyboard order backwards, reading the real message box, Qt's own
// menus and dialogs in Russian, and moving HOME.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMenu>
#include <QToolButton>
#include <QHeaderView>
#include <QScreen>
#include <QStyle>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <functional>
#include <map>
#include <optional>
#include <cstdlib>

#include "app_test_support.h"
#include "tests/support/scoped_environment.h"

using namespace keyw;
using namespace keyw::test;

namespace {

// Sends a mouse move with the given buttons held, as the window system would.
void MoveMouse(QWidget* widget, QPoint pos, Qt::MouseButtons held = Qt::NoButton) {
  QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(widget->mapToGlobal(pos)), Qt::NoButton, held,
                   Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
}

QPoint RowCenter(QAbstractItemView* view, int row) { return view->visualRect(view->model()->index(row, 0)).center(); }

// Three pages, each with one word that only it has (four times, so it is counted).
struct ThreePages {
  TempFolder tree;
  ThreePages() {
    tree.Write("a.htm", "<p>apple apple apple apple</p>");
    tree.Write("b.htm", "<p>berry berry berry berry</p>");
    tree.Write("c.htm", "<p>cherry cherry cherry cherry</p>");
  }
};

// The word of the file the window shows, from its first table.
std::string ShownWord(TForm1& form) {
  const auto rows = TableRows(form.ListView1);
  return rows.size() == 1 ? rows[0].second : std::string("(none)");
}

// The word table's timer that selects the row the pointer rests on.
QTimer* HoverTimer(WordTable* table) {
  for (QTimer* timer : table->findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) {
    if (timer->isSingleShot() && timer->interval() == WordTable::kHoverRestMs) return timer;
  }
  return nullptr;
}

// The pointer has rested as long as the table waits for: the timer that the last move
// started runs out now. False when no move started it.
bool RestPointer(QTimer* hover) {
  if (!hover->isActive()) return false;
  hover->stop();
  return QMetaObject::invokeMethod(hover, "timeout");
}

// Counts the file list's rows that were painted.
class CountingDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    ++painted;
    QStyledItemDelegate::paint(painter, option, index);
  }
  mutable int painted = 0;
};

// A label in Russian: Cyrillic letters and no Latin ones (the shortcut after the tab,
// "Ctrl+C", is left out).
bool IsRussian(const QString& label) {
  const QString words = label.section(QLatin1Char('\t'), 0, 0);
  bool cyrillic = false;
  for (QChar c : words) {
    if (c.isLetter() && c.unicode() < 0x80) return false;
    cyrillic = cyrillic || (c.unicode() >= 0x400 && c.unicode() < 0x530);
  }
  return cyrillic;
}

// Runs check on the popup menu or the modal dialog as soon as it is open, then closes it.
class WhenOpen {
 public:
  explicit WhenOpen(std::function<void(QWidget*)> check) : check_(std::move(check)) {
    poll_.setInterval(5);
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      QWidget* open = QApplication::activePopupWidget();
      if (open == nullptr) open = QApplication::activeModalWidget();
      if (open == nullptr) return;
      poll_.stop();
      check_(open);
      done = true;
      open->close();
    });
    poll_.start();
  }
  bool done = false;

 private:
  std::function<void(QWidget*)> check_;
  QTimer poll_;
};

}  // namespace

class WindowUseTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void everyWayOfSelectingShowsTheSelectedFile();
  void selectionMadeWhileAFileIsShownIsShownNext();
  void restingOnAPartlyVisibleRowSelectsItWithoutScrolling();
  void rowsPaintWhileABigSearchRuns();
  void keyboardOrderBackwardsHasOnlyTheDesignedStops();
  void messageBoxWrapsAtHalfTheScreen();
  void reportGoesToHome();
  void qtMenusAndFolderDialogWereEnglish();
  void shortMessageCutItsCaption();
  void cutPathsHadNoWayToBeRead();
};

void WindowUseTest::initTestCase() { QVERIFY(InstallQtTranslations()); }

void WindowUseTest::everyWayOfSelectingShowsTheSelectedFile() {
  ThreePages pages;
  TForm1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  BoxRecorderScope recorder;
  Search(form, pages.tree.path());
  // The listing order is the file system's: find each page's row.
  std::map<std::string, int> row_of;
  const std::vector<std::string> listed = ListedFiles(form);
  for (int i = 0; i < 3; ++i) row_of[listed[static_cast<size_t>(i)].substr(listed[static_cast<size_t>(i)].size() - 5)] = i;
  const std::map<int, std::string> word_of = {
      {row_of["a.htm"], "apple"}, {row_of["b.htm"], "berry"}, {row_of["c.htm"], "cherry"}};
  QWidget* viewport = form.ListBox2->viewport();
  QSignalSpy selected(form.ListBox2, &FileListBox::userSelected);

  QTest::mouseClick(viewport, Qt::LeftButton, {}, RowCenter(form.ListBox2, 0));
  QCOMPARE(ShownWord(form), word_of.at(0));

  // Dragging from row 0 over row 1 to row 2: one showing per change of selection.
  selected.clear();
  QTest::mousePress(viewport, Qt::LeftButton, {}, RowCenter(form.ListBox2, 0));
  MoveMouse(viewport, RowCenter(form.ListBox2, 1), Qt::LeftButton);
  MoveMouse(viewport, RowCenter(form.ListBox2, 2), Qt::LeftButton);
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, RowCenter(form.ListBox2, 2));
  QCOMPARE(selected.count(), 2);
  QCOMPARE(form.ListBox2->selectedRow(), 2);
  QCOMPARE(ShownWord(form), word_of.at(2));

  QTest::mouseClick(viewport, Qt::RightButton, {}, RowCenter(form.ListBox2, 1));
  QCOMPARE(form.ListBox2->selectedRow(), 1);
  QCOMPARE(ShownWord(form), word_of.at(1));

  QTest::keyClick(form.ListBox2, Qt::Key_Down);
  QCOMPARE(ShownWord(form), word_of.at(2));
  QTest::keyClick(form.ListBox2, Qt::Key_Home);
  QCOMPARE(form.ListBox2->selectedRow(), 0);
  QCOMPARE(ShownWord(form), word_of.at(0));

  // None of these may empty the selection; the file shown stays the file selected. A
  // Ctrl+click on the selected entry is a click on it: it is shown again.
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, RowCenter(form.ListBox2, 0));
  QCOMPARE(form.ListBox2->selectedRow(), 0);
  selected.clear();
  QTest::keyClick(form.ListBox2, Qt::Key_Space, Qt::ControlModifier);
  const QPoint below_entries(RowCenter(form.ListBox2, 2).x(), form.ListBox2->rowViewportPosition(2) +
                                                                  form.ListBox2->rowHeight(2) + 4);
  QVERIFY(viewport->rect().contains(below_entries));
  QTest::mouseClick(viewport, Qt::LeftButton, {}, below_entries);
  QTest::mouseClick(viewport, Qt::RightButton, {}, below_entries);
  QCOMPARE(form.ListBox2->selectedRow(), 0);
  QCOMPARE(selected.count(), 0);
  QCOMPARE(ShownWord(form), word_of.at(0));
  QVERIFY(recorder.boxes.empty());  // no "List index out of bounds (-1)"
}

void WindowUseTest::selectionMadeWhileAFileIsShownIsShownNext() {
  ThreePages pages;
  TForm1 form;
  form.show();
  Search(form, pages.tree.path());
  bool moved = false;
  form.JvHTMLParser1.SetOnKeyFound([&](std::string_view key, std::string_view results, std::string_view line) {
    form.JvHTMLParser1KeyFound(nullptr, key, results, line);
    if (!moved) {
      moved = true;
      QTest::keyClick(form.ListBox2, Qt::Key_Down);  // while row 0 is being shown
    }
  });
  ClickListEntry(form.ListBox2, 0);
  QCOMPARE(form.ListBox2->selectedRow(), 1);
  const std::string second = ListedFiles(form)[1];
  QCOMPARE(form.windowTitle().toStdString(), second.substr(second.rfind('/') + 1));
}

void WindowUseTest::restingOnAPartlyVisibleRowSelectsItWithoutScrolling() {
  TForm1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  WordTable* table = form.ListView1;
  for (int i = 0; i < 40; ++i) table->wordModel()->AddRow(std::to_string(10 + i), "word" + std::to_string(i));
  table->wordModel()->Flush();
  // The table lays its rows out at the next pass of the event loop.
  QTRY_VERIFY(table->verticalScrollBar()->isVisible() && table->verticalScrollBar()->maximum() > 0);
  QWidget* viewport = table->viewport();
  // The last row that shows at all, and only partly.
  const int partial = table->rowAt(viewport->height() - 1);
  QVERIFY(partial > 0);
  QVERIFY(table->rowViewportPosition(partial) + table->rowHeight(partial) > viewport->height());
  const QPoint on_partial(20, (table->rowViewportPosition(partial) + viewport->height()) / 2);

  QTimer* hover = HoverTimer(table);
  QVERIFY(hover != nullptr);
  MoveMouse(viewport, on_partial);
  QCOMPARE(table->selectedRow(), -1);  // passing over a row selects nothing
  QVERIFY(RestPointer(hover));
  QCOMPARE(table->selectedRow(), partial);
  // Resting on: nothing is left to move on by itself.
  QCoreApplication::processEvents();
  QVERIFY(!hover->isActive());
  QCOMPARE(table->selectedRow(), partial);
  QCOMPARE(table->verticalScrollBar()->value(), 0);

  // A double click there is a double click on that row's word.
  BoxRecorderScope recorder;
  QTest::mouseClick(viewport, Qt::LeftButton, {}, on_partial);
  QTest::mouseDClick(viewport, Qt::LeftButton, {}, on_partial);
  QCOMPARE(recorder.boxes.size(), size_t(1));
  QCOMPARE(table->selectedRow(), partial);
  QCOMPARE(table->verticalScrollBar()->value(), 0);

  // Moving on to another row selects that one once the pointer rests there.
  MoveMouse(viewport, RowCenter(table, 0));
  QVERIFY(RestPointer(hover));
  QCOMPARE(table->selectedRow(), 0);
  // The keyboard still brings the selected row into view.
  table->setFocus();
  for (int i = 0; i <= partial; ++i) QTest::keyClick(table, Qt::Key_Down);
  QVERIFY(table->verticalScrollBar()->value() > 0);
}

// The search goes on over a tree far larger than needed until the list has grown past
// its first rows and rows have been painted, then the user stops it: how soon that
// happens depends on the machine, that it happens during the search does not.
void WindowUseTest::rowsPaintWhileABigSearchRuns() {
  GeneratedTreeLister lister(2000, 1000);
  TForm1 form(lister);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  auto* delegate = new CountingDelegate(form.ListBox2);
  form.ListBox2->setItemDelegate(delegate);
  size_t found = 0;
  size_t found_when_stopped = 0;
  int painted_while_running = -1;
  int rows_while_running = -1;
  form.JvSearchFile1.OnFindFile = [&](std::string_view name) {
    form.JvSearchFile1FindFile(nullptr, name);
    ++found;
    if (found_when_stopped == 0 && delegate->painted > 0 && form.ListBox2->model()->rowCount() > 1000) {
      painted_while_running = delegate->painted;
      rows_while_running = form.ListBox2->model()->rowCount();
      found_when_stopped = found;
      ClickButton(form.btnCancel);
    }
  };
  form.JvDirectoryBox1->setText("/big/");
  ClickButton(form.btnSearch);
  QVERIFY2(found_when_stopped > 0, "rows are painted and the list grows during the search");
  QVERIFY(rows_while_running > 1000);
  QVERIFY(painted_while_running > 0);
  // Every file found before the stop is listed, and nothing after it.
  QCOMPARE(found, found_when_stopped);
  QCOMPARE(ListedFiles(form).size(), found);
  QCOMPARE(form.ListBox2->model()->rowCount(), static_cast<int>(found));
}

void WindowUseTest::keyboardOrderBackwardsHasOnlyTheDesignedStops() {
  TForm1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QApplication::setActiveWindow(&form);
  QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.ListView1));  // where it starts
  QTest::keyClick(form.ListView1, Qt::Key_Backtab);
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.Memo1));

  form.btnCancel->hide();  // idle after a search
  form.ListView2->setFocus();
  const std::vector<QWidget*> expected = {form.Button3, form.ListBox2, form.Edit1, form.JvDirectoryBox1->edit(),
                                          form.btnSearch, form.ListView1, form.Memo1};
  for (QWidget* previous : expected) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), previous);
  }

  // A click on the window's background leaves the focus where it was.
  form.Edit1->setFocus();
  QWidget* client = form.findChild<QWidget*>("Client");
  const QPoint background = form.Button3->geometry().bottomLeft() + QPoint(0, 40);
  QCOMPARE(client->childAt(background), nullptr);
  QTest::mouseClick(client, Qt::LeftButton, {}, background);
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.Edit1));
}

void WindowUseTest::messageBoxWrapsAtHalfTheScreen() {
  const int half = QGuiApplication::primaryScreen()->geometry().width() / 2;
  const QFontMetrics metrics(QApplication::font());
  auto text_of_width = [&](int width) {
    QString text;
    while (metrics.horizontalAdvance(text + "wrap ") < width) text += "wrap ";
    return text.trimmed();
  };
  struct Case {
    QString text;
    BoxKind kind;
    Qt::Key key;  // what closes the box
  } cases[] = {
      {text_of_width(half * 93 / 100), BoxKind::kMessage, Qt::Key_Return},  // fits: one line
      {text_of_width(half * 3), BoxKind::kMessage, Qt::Key_Escape},         // wraps near half
      {"Cannot open file", BoxKind::kError, Qt::Key_Space},
  };
  for (const Case& c : cases) {
    QSize label;
    int line_height = 0;
    bool has_icon = false;
    QString caption;
    QString ok;
    QPoint centre;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (box == nullptr) return;  // the empty label below tells
      QWidget* text = box->findChild<QWidget*>("MessageText");
      label = text->size();
      line_height = QFontMetrics(text->font()).lineSpacing();
      has_icon = box->findChild<QWidget*>("MessageIcon") != nullptr;
      caption = box->windowTitle();
      centre = box->geometry().center();
      ok = box->findChild<QPushButton*>("MessageOk")->text();
      QTest::keyClick(box->findChild<QWidget*>("MessageOk"), c.key);
    });
    if (c.kind == BoxKind::kMessage) {
      ShowMessageBox(c.text.toStdString());
    } else {
      ShowErrorBox(c.text.toStdString());
    }
    QVERIFY(!label.isEmpty());  // the box was shown and closed by its key
    QVERIFY(label.width() <= half);
    QCOMPARE(caption, ApplicationTitleText());
    QCOMPARE(ok, QString("OK"));  // ours, with Qt's Russian texts installed
    QCOMPARE(has_icon, c.kind == BoxKind::kError);
    QVERIFY((centre - QGuiApplication::primaryScreen()->availableGeometry().center()).manhattanLength() <= 4);
    if (&c == &cases[0]) QVERIFY(label.height() < 2 * line_height);
    if (&c == &cases[1]) {
      QVERIFY(label.width() >= half * 9 / 10);
      QVERIFY(label.height() >= 3 * line_height);
    }
  }
}

void WindowUseTest::reportGoesToHome() {
  TempFolder home;
  ThreePages pages;
  const char* before = std::getenv("HOME");
  const std::optional<std::string> home_before = before ? std::optional<std::string>(before) : std::nullopt;
  std::string report_path;
  size_t boxes = 0;
  {
    const ScopedEnvironment moved("HOME", home.path());
    TForm1 form;
    form.show();
    report_path = form.ReportPath();
    BoxRecorderScope recorder;
    Search(form, pages.tree.path());
    ClickButton(form.Button3);
    boxes = recorder.boxes.size();
  }
  const char* after = std::getenv("HOME");
  QCOMPARE(after ? std::optional<std::string>(after) : std::nullopt, home_before);
  QCOMPARE(report_path, home / "keyw.txt");
  QCOMPARE(boxes, size_t(0));
  QVERIFY(ReadFile(home / "keyw.txt").find("a.htm**=|=**,apple") != std::string::npos);
}

void WindowUseTest::qtMenusAndFolderDialogWereEnglish() {
  TForm1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QApplication::setActiveWindow(&form);
  form.Memo1->select(0, 2);  // so that the memo's "Copy" is enabled as in use

  // The memo's menu runs its own loop; the boxes' menus stay open after the event.
  struct Menu {
    const char* control;
    QWidget* target;
  } menus[] = {
      {"Memo1", form.Memo1->viewport()},
      {"JvDirectoryBox1", form.JvDirectoryBox1->edit()},
      {"Edit1", form.Edit1},
  };
  for (const Menu& m : menus) {
    QString first;
    WhenOpen menu([&](QWidget* open) {
      auto* popup = qobject_cast<QMenu*>(open);
      if (popup != nullptr && !popup->actions().isEmpty()) first = popup->actions().first()->text();
    });
    const QPoint pos(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, m.target->mapToGlobal(pos));
    QApplication::sendEvent(m.target, &event);
    QTRY_VERIFY2(menu.done, m.control);
    QVERIFY2(IsRussian(first), qPrintable(QString("%1: %2").arg(m.control, first)));
  }

  QString title;
  QString choose;
  WhenOpen dialog([&](QWidget* open) {
    title = open->windowTitle();
    if (auto* file_dialog = qobject_cast<QFileDialog*>(open)) {
      if (auto* buttons = file_dialog->findChild<QDialogButtonBox*>()) {
        choose = buttons->button(QDialogButtonBox::Open)->text();
      }
    }
  });
  QTest::mouseClick(form.JvDirectoryBox1->browseButton(), Qt::LeftButton);
  QTRY_VERIFY(dialog.done);
  QVERIFY2(IsRussian(title), qPrintable(title));
  QVERIFY2(IsRussian(choose), qPrintable(choose));
}

void WindowUseTest::shortMessageCutItsCaption() {
  const int half = QGuiApplication::primaryScreen()->geometry().width() / 2;
  for (const char* text : {"1", "Готово"}) {
    int width = 0;
    int caption_needs = 0;
    WhenOpen box([&](QWidget* open) {
      width = open->width();
      // At least the caption in the title bar's font, made bold as many window managers
      // draw it, and the close button beside it.
      QFont font = QApplication::font("QMdiSubWindowTitleBar");
      font.setBold(true);
      caption_needs = QFontMetrics(font).horizontalAdvance(open->windowTitle()) +
                      open->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, open);
    });
    ShowMessageBox(text);
    QVERIFY(box.done);
    QVERIFY2(width >= std::min(caption_needs, half), qPrintable(QString("%1: %2 < %3").arg(text).arg(width).arg(caption_needs)));
    QVERIFY(width <= half);
  }
}

void WindowUseTest::cutPathsHadNoWayToBeRead() {
  TForm1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  const QFontMetrics metrics = form.ListBox2->fontMetrics();
  const int room = form.ListBox2->viewport()->width();
  auto path_of_width = [&](const QString& folder, int width) {
    QString path = "/";
    while (metrics.horizontalAdvance(path + folder + "p.htm") < width) path += folder;
    return path + "p.htm";
  };
  struct Entry {
    QString path;
    bool tooltip;
  } entries[] = {
      {"/a.htm", false},
      {path_of_width("deeper/", 3 * room), true},
      {path_of_width("x", room - 20), false},  // nearly fills the row, and fits
      {path_of_width("x", room), true},        // as wide as the row: the margins cut it
  };
  FileListModel* model = form.ListBox2->fileModel();
  for (const Entry& e : entries) model->Append(e.path.toStdString());
  model->Flush();

  auto rest_on = [&](int row) {
    const QPoint pos = RowCenter(form.ListBox2, row);
    QHelpEvent event(QEvent::ToolTip, pos, form.ListBox2->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(form.ListBox2->viewport(), &event);
  };
  for (int row = 0; row < static_cast<int>(std::size(entries)); ++row) {
    rest_on(0);  // an entry that fits: no tooltip, and one shown before goes
    QTRY_VERIFY(!QToolTip::isVisible());
    rest_on(row);
    if (entries[row].tooltip) {
      QTRY_VERIFY2(QToolTip::isVisible(), qPrintable(entries[row].path));
      QCOMPARE(QToolTip::text(), entries[row].path);
    } else {
      QVERIFY2(!QToolTip::isVisible(), qPrintable(entries[row].path));
    }
  }
}

QTEST_MAIN(WindowUseTest)
#include "window_use_test.moc"
