// The single-file view, the word context and the batch run, driven through the window.
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "app_test_support.h"
#include "platform/file_reading.h"
#include "platform/paths.h"
#include "reference.h"

using namespace keyw;
using namespace keyw::test;

namespace {

std::string Repeat(const std::string& word, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += word + " ";
  return out;
}

// one.htm: alpha 12 times, beta 4, gam 5 (three letters), x and y once.
// sub/two.txt: Delta 11 times.
struct Site {
  TempFolder tree;
  TempFolder home;
  std::string one, two;
  Site() {
    one = tree.Write("one.htm", "<p>" + Repeat("alpha", 12) + Repeat("beta", 4) + Repeat("gam", 5) + "x y</p>");
    two = tree.Write("sub/two.txt", "<b>" + Repeat("Delta", 11) + "</b>\n");
  }
};

// A freshly started window that has searched the site, with its report in the site's
// home folder and its boxes recorded.
struct SiteWindow {
  Site site;
  TForm1 form;
  BoxRecorderScope recorder;
  explicit SiteWindow(const QString& masks = "*.htm;*html;*.txt") {
    form.SetReportPath(site.home / "keyw.txt");
    form.show();
    Search(form, site.tree.path(), masks);
  }
};

using Rows = std::vector<std::pair<std::string, std::string>>;

// The report of one batch run over the site in a freshly started window.
const std::string kSiteReport = "one.htm**=|=**,alpha,beta\r\ntwo.txt**=|=**,Delta\r\n\r\n\r\n\r\n,alpha,Delta\r\n";

// The rows a word table's view shows, read through the model as the view reads them.
Rows ShownRows(WordTable* table) {
  const QAbstractItemModel* model = table->model();
  Rows rows;
  for (int r = 0; r < model->rowCount(); ++r) {
    rows.emplace_back(FromQt(model->data(model->index(r, 0)).toString()),
                      FromQt(model->data(model->index(r, 1)).toString()));
  }
  return rows;
}

// Double-clicks row `row` of the first word table as a user would.
void DoubleClickWord(TForm1& form, int row) {
  const QRect cell = form.ListView1->visualRect(form.ListView1->model()->index(row, 1));
  QTest::mouseClick(form.ListView1->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(form.ListView1->viewport(), Qt::LeftButton, {}, cell.center());
}

// A window with one page searched, its report kept in a folder of its own.
struct OnePageWindow {
  TempFolder tree;
  TForm1 form;
  BoxRecorderScope recorder;
  explicit OnePageWindow(const std::string& page) {
    tree.Write("page.htm", page);
    form.SetReportPath(tree / "keyw.txt");
    form.show();
    Search(form, tree.path(), "*.htm");
  }
};

}  // namespace

class RunsTest : public QObject {
  Q_OBJECT

 private slots:
  void clickingAFileShowsItsTextAndWords();
  void sameFileTwiceLeavesTheMemoEmpty();
  void doubleClickShowsTheWordInContext();
  void memoShowsTheTextAsAUserSeesIt();
  void doubleClickSelectsTheWordAfterBreaksAndWideCharacters();
  void doubleClickOnAWordTheMemoDoesNotHold();
  void memoHeldAsRangesShowsWhatItsTextWould();
  void batchWritesTheReport();
  void batchRunLeavesWhatTheChainLeaves();
  void windowFollowsTheBatchRunWhileItGoesOn();
  void twoBatchRunsRepeatTheFrequentWords();
  void batchOverAnEmptyList();
  void batchWithOneEntryShowsZeroOfZero();
  void reportThatCannotBeCreated();
  void unreadableFileEndsTheRunWithoutReport();
  void failingFirstFileShowsNothingOfTheFilesReadAhead();
  void actionsDuringAnAnalysisStartNothing();
  void closingDuringABatchRunLetsItFinish();
  void namesEndingInBlanksOrControlBytesAreListedAsFound();
};

void RunsTest::clickingAFileShowsItsTextAndWords() {
  SiteWindow w;
  auto& [site, form, recorder] = w;
  QCOMPARE(ListedFiles(form), (std::vector<std::string>{site.one, site.two}));
  ClickListEntry(form.ListBox2, 0);
  QCOMPARE(form.windowTitle(), QString("one.htm"));
  QCOMPARE(form.MemoText(), Repeat("alpha", 12) + Repeat("beta", 4) + Repeat("gam", 5) + "x y\r\n");
  QCOMPARE(TableRows(form.ListView1), (Rows{{"12", "alpha"}, {"4", "beta"}, {"5", "gam"}}));
  QCOMPARE(TableRows(form.ListView2), (Rows{{"12", "alpha"}}));
  QCOMPARE(form.State().FrequentWords, std::string(",alpha"));
  QCOMPARE(form.State().ReportList.Count(), size_t(1));
  QCOMPARE(std::string(form.State().ReportList[0]), std::string("**=|=**,alpha,beta"));  // no batch yet
  QCOMPARE(form.State().WordList.Count(), size_t(0));
  QCOMPARE(form.ProgressBar->Max(), 3);  // alpha, beta, gam: the one-letter words were dropped
  QCOMPARE(form.ProgressBar->Position(), 2);
  QVERIFY(recorder.boxes.empty());
}

void RunsTest::sameFileTwiceLeavesTheMemoEmpty() {
  SiteWindow w;
  auto& [site, form, recorder] = w;
  ClickListEntry(form.ListBox2, 0);
  ClickListEntry(form.ListBox2, 0);
  QCOMPARE(form.MemoText(), std::string());
  QCOMPARE(TableRows(form.ListView1), (Rows{{"12", "alpha"}, {"4", "beta"}, {"5", "gam"}}));
  QCOMPARE(TableRows(form.ListView2), (Rows{{"12", "alpha"}, {"12", "alpha"}}));
  ClickListEntry(form.ListBox2, 1);
  QCOMPARE(form.windowTitle(), QString("two.txt"));
  QCOMPARE(TableRows(form.ListView2), (Rows{{"11", "Delta"}, {"12", "alpha"}, {"12", "alpha"}}));
}

void RunsTest::doubleClickShowsTheWordInContext() {
  SiteWindow w;
  auto& [site, form, recorder] = w;
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  ClickListEntry(form.ListBox2, 0);
  // No row selected: nothing happens.
  form.ListView1DblClick(nullptr);
  QVERIFY(recorder.boxes.empty());

  const QRect gam = form.ListView1->visualRect(form.ListView1->model()->index(2, 1));
  QTest::mouseClick(form.ListView1->viewport(), Qt::LeftButton, {}, gam.center());
  QTest::mouseDClick(form.ListView1->viewport(), Qt::LeftButton, {}, gam.center());
  QCOMPARE(recorder.boxes.size(), size_t(1));
  QCOMPARE(recorder.boxes[0].kind, BoxKind::kMessage);
  QCOMPARE(recorder.boxes[0].caption, QString("runs_test"));
  // "gam" first stands at character 93: the excerpt starts 50 characters before it.
  const std::string memo = form.MemoText();
  // The box shows the excerpt's line breaks as line breaks.
  QCOMPARE(recorder.boxes[0].text, QString::fromStdString(memo.substr(42, 100)).replace("\r\n", "\n"));
  QCOMPARE(form.Memo1->selectionStart(), 92);
  QCOMPARE(form.Memo1->selectedText(), QString("gam"));
  QTRY_VERIFY(form.Memo1->hasFocus());
}

// What the memo shows, not the bytes behind it: each CR LF one line break, no break after
// the last line, the text decoded in the code page (a byte that is not valid there as
// U+F700 plus the byte), and a text of several slices of decoding joined without a seam.
void RunsTest::memoShowsTheTextAsAUserSeesIt() {
  const QString wide = QString::fromUtf8("\xD0\xB4\xD0\xB0 \xE4\xB8\xAD \xF0\x9F\x98\x80");  // да 中 😀
  struct Case {
    const char* name;
    std::string page;
    QString shown;
  };
  std::vector<Case> cases = {
      {"fragments are lines", "<p>one</p><p>two</p>", "one\ntwo"},
      {"breaks inside a fragment, of every kind", "<pre>a\r\nb\nc\rd</pre>", "a\nb\nc\nd"},
      {"an empty line inside a fragment stays", "<pre>a\n\nb</pre>", "a\n\nb"},
      {"blank fragments are left out", "<p> \t </p><p>x</p>\n<p>\r\n</p>", "x"},
      {"wide characters", "<p>\xD0\xB4\xD0\xB0 \xE4\xB8\xAD \xF0\x9F\x98\x80</p>", wide},
      {"invalid bytes", "<p>a\xFF b\xC3</p><p>\xE4\xB8</p>",
       QString("a") + QChar(0xF7FF) + " b" + QChar(0xF7C3) + "\n" + QChar(0xF7E4) + QChar(0xF7B8)},
      {"no text", "no markup at all", ""},
  };
  // Long texts: the first line's break falls on both sides of the end of the first
  // slice of decoding (64 KB), and the second line is wide characters with no break for
  // more than a slice.
  std::string wide_line;
  for (int i = 0; i < 40000; ++i) wide_line += "\xD0\xB4";
  for (const size_t first_line : {size_t{65534}, size_t{65535}, size_t{65536}, size_t{65537}}) {
    std::string page = "<pre>" + std::string(first_line, 'a') + "\n" + wide_line + "\n" + std::string(100, 'b') +
                       "\xFF\n\xF0\x9F\x98\x80" "end</pre>";
    QString shown = QString(qsizetype(first_line), u'a') + "\n" + QString(40000, QChar(0x0434)) + "\n" +
                    QString(100, u'b') + QChar(0xF7FF) + "\n" + QString::fromUtf8("\xF0\x9F\x98\x80") + "end";
    cases.push_back({"a text of several slices", page, shown});
  }
  // Texts of more than a megabyte, which the memo reads from their bytes when they are
  // ASCII: lines of every length, empty ones, one line alone, and the same with one
  // character that is not ASCII at the end, which is decoded whole.
  {
    std::string page = "<pre>";
    QString shown;
    for (int i = 0; page.size() < 1200000; ++i) {
      const std::string line = i % 7 == 3 ? std::string() : "line " + std::to_string(i) + std::string(i % 50, 'x');
      page += line + (i % 2 == 0 ? "\n" : "\r\n");
      shown += QString::fromStdString(line) + "\n";
    }
    page += "last</pre><p> \t </p><p> tail </p>";
    shown += "last\ntail";
    cases.push_back({"a large ASCII text of many lines", page, shown});
    cases.push_back({"a large text of many lines ending in a wide character", page + "<p>\xD0\xB4</p>",
                     shown + "\n" + QChar(0x0434)});
    const std::string line = Repeat("distinct ", 150000);
    cases.push_back({"a large ASCII text of one line", "<p>" + line + "</p>",
                     QString::fromStdString(line).trimmed()});
    // A long line of letters of two bytes, decoded a slice at a time: slices end after
    // an ASCII byte, not inside a letter, an invalid byte or a CR LF.
    std::string wide;
    QString wide_shown;
    for (int i = 0; wide.size() < 300000; ++i) {
      wide += i % 9 == 4 ? "\xFF\xD0 " : i == 30000 ? "\r\n" : "\xD0\xB4\xD0\xB0 ";
      wide_shown += i % 9 == 4 ? QString(QChar(0xF7FF)) + QChar(0xF7D0) + " " : i == 30000 ? QString("\n") : QString::fromUtf8("да ");
    }
    cases.push_back({"a long text of wide letters", "<pre>" + wide + "x</pre>", wide_shown + "x"});
  }
  for (const Case& c : cases) {
    OnePageWindow w(c.page);
    ClickListEntry(w.form.ListBox2, 0);
    QVERIFY2(w.recorder.boxes.empty(), c.name);
    const QString shown = w.form.Memo1->toPlainText();
    qsizetype differs = 0;
    while (differs < shown.size() && differs < c.shown.size() && shown[differs] == c.shown[differs]) ++differs;
    QVERIFY2(shown == c.shown, qPrintable(QString("%1: %2 units, expected %3, first difference at %4")
                                              .arg(c.name)
                                              .arg(shown.size())
                                              .arg(c.shown.size())
                                              .arg(differs)));
    QCOMPARE(w.form.Memo1->lineCount(), static_cast<qsizetype>(c.shown.count(u'\n') + 1));
  }
}

// The word is found in the memo's bytes; the memo selects it where it shows, after line
// breaks (two bytes, one character on screen), characters of several bytes, characters
// of two UTF-16 units and invalid bytes, also past the first slice of a long text.
void RunsTest::doubleClickSelectsTheWordAfterBreaksAndWideCharacters() {
  const std::string word4 = Repeat("word", 4);
  std::string wide_line;
  for (int i = 0; i < 40000; ++i) wide_line += "\xD0\xB4";
  struct Case {
    const char* name;
    std::string page;
    qsizetype start;  // where "word" first shows
  } cases[] = {
      {"after line breaks", "<p>x\r\ny\r\n" + word4 + "</p>", 4},
      {"after a fragment of two-byte letters", "<p>\xD0\xB4\xD0\xB0 \xD0\xB4\xD0\xB0</p><p>" + word4 + "</p>", 6},
      {"after letters on the same line", "<p>\xD0\xB4\xD0\xB4 " + word4 + "</p>", 3},
      {"after characters of two units", "<p>\xF0\x9F\x98\x80\xF0\x9F\x98\x80</p><p>" + word4 + "</p>", 5},
      {"after invalid bytes", "<p>\xFF\xFE\xC3</p><p>" + word4 + "</p>", 4},
      {"inside a longer word first", "<p>swordfish</p><p>" + word4 + "</p>", 1},
      {"past the first megabyte of an ASCII text",
       "<pre>" + std::string(600000, 'a') + "\n\n" + std::string(600000, 'b') + "\r\nc\n" + word4 + "</pre>",
       600000 + 2 + 600000 + 1 + 2},
      {"past the first slice",
       "<pre>" + std::string(70000, 'a') + "\n" + std::string(30000, '\xFF') + "\n" + wide_line + "\n" + word4 + "</pre>",
       70000 + 1 + 30000 + 1 + 40000 + 1},
  };
  for (const Case& c : cases) {
    OnePageWindow w(c.page);
    ClickListEntry(w.form.ListBox2, 0);
    QCOMPARE(TableRows(w.form.ListView1), (Rows{{"4", "word"}}));
    DoubleClickWord(w.form, 0);
    QVERIFY2(w.recorder.boxes.size() == 1, c.name);
    QVERIFY2(w.form.Memo1->selectionStart() == c.start,
             qPrintable(QString("%1: at %2").arg(c.name).arg(w.form.Memo1->selectionStart())));
    QVERIFY2(w.form.Memo1->selectedText() == "word", c.name);
  }
}

// A word the memo does not hold: the memo still shows "Memo1" after a batch run, and is
// empty after the same file was shown twice. The box shows the start of the memo's text
// (nothing when it is empty), nothing is selected, and nothing fails.
void RunsTest::doubleClickOnAWordTheMemoDoesNotHold() {
  struct Case {
    const char* name;
    std::function<void(TForm1&)> before;
    QString memo;
    QString box;
  } cases[] = {
      {"after a batch run", [](TForm1& form) { ClickButton(form.Button3); }, "Memo1", "Memo1\n"},
      {"after the same file twice",
       [](TForm1& form) {
         ClickListEntry(form.ListBox2, 1);
         ClickListEntry(form.ListBox2, 1);
       },
       "", ""},
  };
  for (const Case& c : cases) {
    SiteWindow w;
    auto& [site, form, recorder] = w;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    c.before(form);
    QCOMPARE(TableRows(form.ListView1), (Rows{{"11", "Delta"}}));
    QCOMPARE(form.Memo1->toPlainText(), c.memo);
    DoubleClickWord(form, 0);
    QVERIFY2(recorder.boxes.size() == 1, c.name);
    QCOMPARE(recorder.boxes[0].kind, BoxKind::kMessage);
    QCOMPARE(recorder.boxes[0].text, c.box);
    QCOMPARE(form.Memo1->selectedText(), QString());
    QCOMPARE(form.Memo1->caretPosition(), qsizetype(0));
    QCOMPARE(form.Memo1->toPlainText(), c.memo);
    QTRY_VERIFY(form.Memo1->hasFocus());
  }
}

// A page whose fragments add up to far more than the page is shown from ranges of its
// text: what the memo shows, and where a double click selects, must be what the literal
// text would show, worked out here with the plain reference (fragments of the text form,
// trimmed, one line each, decoded with U+F700 + byte for an invalid byte).
void RunsTest::memoHeldAsRangesShowsWhatItsTextWould() {
  std::string page = "<p>first</p><pre>";
  for (int i = 0; i < 500; ++i) page += i % 2 == 0 ? "> \xD0\xB4\xD0\xBE\xD0\xBC \xF0\x9F\x98\x80 word\n" : "> \xFF word\r";
  page += "</pre>";
  std::string memo;
  for (const std::string& fragment : reference::Fragments(reference::Text(reference::SetText(page)))) {
    const std::string line = reference::Trim(fragment);
    if (!line.empty()) memo += line + "\r\n";
  }
  QString expected;
  for (const std::string& c : reference::Chars(true, memo)) {
    expected += c.size() == 1 && static_cast<unsigned char>(c[0]) >= 0x80
                    ? QString(QChar(0xF700 + static_cast<unsigned char>(c[0])))
                    : QString::fromUtf8(c.data(), static_cast<qsizetype>(c.size()));
  }
  expected.replace("\r\n", "\n");
  expected.chop(1);
  QVERIFY(expected.size() > 1000000);

  OnePageWindow w(page);
  ClickListEntry(w.form.ListBox2, 0);
  QVERIFY(w.recorder.boxes.empty());
  QVERIFY(w.form.MemoModel() != nullptr);
  QCOMPARE(w.form.Memo1->lineCount(), static_cast<qsizetype>(expected.count(u'\n') + 1));
  QVERIFY(w.form.Memo1->toPlainText() == expected);

  const Rows rows = TableRows(w.form.ListView1);
  const auto word = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.second == "word"; });
  QVERIFY(word != rows.end());
  DoubleClickWord(w.form, static_cast<int>(word - rows.begin()));
  QCOMPARE(w.recorder.boxes.size(), size_t(1));
  QCOMPARE(w.form.Memo1->selectionStart(), expected.indexOf("word"));
  QCOMPARE(w.form.Memo1->selectedText(), QString("word"));
}

void RunsTest::batchWritesTheReport() {
  SiteWindow w;
  auto& [site, form, recorder] = w;
  ClickButton(form.Button3);
  QVERIFY(recorder.boxes.empty());
  QCOMPARE(ReadFile(form.ReportPath()), kSiteReport);
  QCOMPARE(form.windowTitle(), QString("1/1"));
  QCOMPARE(form.ListBox2->selectedRow(), 1);
  QCOMPARE(form.State().CurrentFilePath, site.two);
  QCOMPARE(TableRows(form.ListView1), (Rows{{"11", "Delta"}}));
  QCOMPARE(TableRows(form.ListView2), (Rows{{"11", "Delta"}, {"12", "alpha"}}));
  QCOMPARE(form.MemoText(), std::string("Memo1\r\n"));  // the batch run leaves the memo alone
  QVERIFY(form.Button3->isEnabled() && form.btnSearch->isEnabled());
}

// The batch run analyses on worker threads and applies each result; the window must
// then look exactly as the chain of Button1 and Button2 leaves it: the bar's range and
// position, both tables, the report lines and the frequent words.
void RunsTest::batchRunLeavesWhatTheChainLeaves() {
  const std::vector<std::string> pages = {
      "<p>" + Repeat("Data", 1) + Repeat("data", 12) + Repeat("DATA", 1) + Repeat("tool", 4) + "web pages</p>",
      "<p>" + Repeat("ab", 2) + Repeat("AB", 2) + Repeat("Ab", 3) + Repeat("word", 11) + Repeat("Word", 11) + "</p>",
      "<p>" + Repeat("\xd0\xb4\xd0\xb0", 5) + Repeat("\xd0\x94\xd0\x90", 5) + "zz\tzz &amp; x</p>\r\n<b>",
      "<b>a b c</b>",
      "no markup here",
      "",
  };
  for (const std::string& page : pages) {
    TempFolder tree;
    const std::string path = tree.Write("page.htm", page);
    TForm1 batch;
    batch.SetReportPath(tree / "keyw.txt");
    Search(batch, tree.path(), "*.htm");
    ClickButton(batch.Button3);

    TForm1 chain;
    chain.State().CurrentFilePath = path;
    chain.JvHTMLParser1.SetFileName(path);
    chain.Click(chain.Button1);

    QCOMPARE(batch.ProgressBar->Max(), chain.ProgressBar->Max());
    QCOMPARE(batch.ProgressBar->Position(), chain.ProgressBar->Position());
    QCOMPARE(TableRows(batch.ListView1), TableRows(chain.ListView1));
    QCOMPARE(TableRows(batch.ListView2), TableRows(chain.ListView2));
    QCOMPARE(batch.State().FrequentWords, chain.State().FrequentWords);
    QCOMPARE(batch.State().ReportList[0], chain.State().ReportList[0]);
    QCOMPARE(batch.State().WordList.Count(), size_t(0));
  }
}

// What the user sees at each pump of a batch run, while it goes on: entry k of the file
// list selected, the caption "k-1/n-1" (still the last file's) or "k/n-1", and the first
// table holding the rows of the file before k, the last one applied, and only of it.
// Until the views first catch up with the run the window shows what it showed before.
void RunsTest::windowFollowsTheBatchRunWhileItGoesOn() {
  TempFolder tree, home;
  constexpr int kFiles = 12;
  for (int i = 0; i < kFiles; ++i) {
    tree.Write("d" + std::to_string(i % 3) + "/p" + std::to_string(i) + ".htm",
               "<p>" + Repeat("page" + std::to_string(i), 4 + i) + "</p>");
  }
  TForm1 form;
  form.SetReportPath(home / "keyw.txt");
  form.show();
  BoxRecorderScope recorder;
  Search(form, tree.path(), "*.htm");
  const std::vector<std::string> listed = ListedFiles(form);
  QCOMPARE(listed.size(), size_t(kFiles));
  // The rows of the page listed at `row`, from its name: p<i>.htm holds page<i> 4 + i times.
  auto rows_of = [&listed](int row) {
    const std::string& path = listed[static_cast<size_t>(row)];
    const int i = std::stoi(path.substr(path.rfind("/p") + 2));
    return Rows{{std::to_string(4 + i), "page" + std::to_string(i)}};
  };

  struct Seen {
    QString caption;
    int selected;
    Rows table1;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  QTimer observer;  // fires at every pump of the run
  QObject::connect(&observer, &QTimer::timeout, &form, [&] {
    if (!form.AnalysisRunning()) return;
    Seen now{form.windowTitle(), form.ListBox2->selectedRow(), ShownRows(form.ListView1)};
    if (seen.empty() || !(now == seen.back())) seen.push_back(std::move(now));
    // Hold the window a little, as a slow disk would, so that the run pumps at most files
    // and is seen at several of them; what the test asserts does not depend on how long.
    if (seen.size() < 2 * kFiles) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  });
  observer.start(0);
  ClickButton(form.Button3);
  observer.stop();
  QVERIFY(recorder.boxes.empty());

  const QString last = "/" + QString::number(kFiles - 1);
  int previous = -1;
  std::set<int> files_seen;
  for (const Seen& s : seen) {
    const QString at = QString("selected %1, caption %2").arg(s.selected).arg(s.caption);
    QVERIFY2(s.selected >= previous && s.selected < kFiles, qPrintable(at));  // moves on, never back
    previous = s.selected;
    if (s.selected < 0) {  // the views have not caught up with the run yet
      QVERIFY2(s.caption == "Form1" && s.table1.empty(), qPrintable(at));
      continue;
    }
    const QString before = s.selected == 0 ? QString("Form1") : QString::number(s.selected - 1) + last;
    QVERIFY2(s.caption == before || s.caption == QString::number(s.selected) + last, qPrintable(at));
    QVERIFY2(s.table1 == (s.selected == 0 ? Rows{} : rows_of(s.selected - 1)), qPrintable(at));
    files_seen.insert(s.selected);
  }
  QVERIFY2(files_seen.size() >= 3, qPrintable(QString::number(files_seen.size())));
  // At its end the run shows its last file.
  QCOMPARE(form.windowTitle(), QString::number(kFiles - 1) + last);
  QCOMPARE(form.ListBox2->selectedRow(), kFiles - 1);
  QCOMPARE(ShownRows(form.ListView1), rows_of(kFiles - 1));
}

void RunsTest::twoBatchRunsRepeatTheFrequentWords() {
  SiteWindow w;
  auto& [site, form, recorder] = w;
  ClickListEntry(form.ListBox2, 1);  // a single view first: its words join the report's last line
  ClickButton(form.Button3);
  ClickButton(form.Button3);
  QCOMPARE(ReadFile(form.ReportPath()), std::string("one.htm**=|=**,alpha,beta\r\ntwo.txt**=|=**,Delta\r\n\r\n\r\n\r\n"
                                                    ",Delta,alpha,Delta,alpha,Delta\r\n"));
}

void RunsTest::batchOverAnEmptyList() {
  TempFolder home;
  TForm1 form;
  form.SetReportPath(home / "keyw.txt");
  form.show();
  form.ListView2->wordModel()->AddRow("7", "old");
  ClickButton(form.Button3);
  QCOMPARE(ReadFile(form.ReportPath()), std::string("\r\n\r\n\r\n\r\n"));
  QCOMPARE(form.windowTitle(), QString("Form1"));
  QCOMPARE(form.ListView2->model()->rowCount(), 0);
}

void RunsTest::batchWithOneEntryShowsZeroOfZero() {
  SiteWindow w("*.htm");
  auto& [site, form, recorder] = w;
  ClickButton(form.Button3);
  QCOMPARE(form.windowTitle(), QString("0/0"));
  QCOMPARE(ReadFile(form.ReportPath()), std::string("one.htm**=|=**,alpha,beta\r\n\r\n\r\n\r\n,alpha\r\n"));
}

void RunsTest::reportThatCannotBeCreated() {
  SiteWindow w;
  auto& [site, form, recorder] = w;
  const std::string report = site.home / "no-such-folder/keyw.txt";
  form.SetReportPath(report);
  ClickButton(form.Button3);
  QCOMPARE(recorder.boxes.size(), size_t(1));
  QCOMPARE(recorder.boxes[0].kind, BoxKind::kError);
  QCOMPARE(recorder.boxes[0].text, QString::fromStdString(WithFinalStop(CannotCreateMessage(report, ENOENT))));
  QCOMPARE(form.State().ReportList.Count(), size_t(6));  // the run's results stay
  QVERIFY(form.Button3->isEnabled());
}

void RunsTest::unreadableFileEndsTheRunWithoutReport() {
  SiteWindow w;
  auto& [site, form, recorder] = w;
  testing_hooks::FailOpenForReading(site.two, EACCES);
  ClickButton(form.Button3);
  testing_hooks::FailOpenForReading("", 0);
  QCOMPARE(recorder.boxes.size(), size_t(1));
  QCOMPARE(recorder.boxes[0].text, QString::fromStdString(WithFinalStop(CannotOpenMessage(site.two, EACCES))));
  QVERIFY(!std::filesystem::exists(form.ReportPath()));
  QCOMPARE(form.State().ReportList.Count(), size_t(1));
  QCOMPARE(form.State().FrequentWords, std::string(",alpha"));
  QVERIFY(form.Button3->isEnabled() && form.btnSearch->isEnabled());
}

// The files behind the first one are analysed ahead of the window, but a failing first
// file ends the run before any of them shows.
void RunsTest::failingFirstFileShowsNothingOfTheFilesReadAhead() {
  SiteWindow w;
  auto& [site, form, recorder] = w;
  testing_hooks::FailOpenForReading(site.one, EACCES);
  ClickButton(form.Button3);
  testing_hooks::FailOpenForReading("", 0);
  QCOMPARE(recorder.boxes.size(), size_t(1));
  QCOMPARE(recorder.boxes[0].text, QString::fromStdString(WithFinalStop(CannotOpenMessage(site.one, EACCES))));
  QVERIFY(!std::filesystem::exists(form.ReportPath()));
  QCOMPARE(form.State().ReportList.Count(), size_t(0));
  QCOMPARE(form.State().FrequentWords, std::string());
  QVERIFY(TableRows(form.ListView2).empty());
  QCOMPARE(form.windowTitle(), QString("0/1"));
}

// What a check made inside the batch run saw; the test asserts it after the run, since a
// failed check inside a callback would only leave the callback.
struct SeenDuringTheRun {
  bool ran = false;
  bool running = false;  // the window counted the run as running
};

// Runs `action` at the first pump of the batch run that the next click starts.
template <class Action>
void DuringTheBatchRun(TForm1& form, SeenDuringTheRun& seen, Action action) {
  QTimer::singleShot(0, &form, [&form, &seen, action] {
    seen.running = form.AnalysisRunning();
    seen.ran = true;
    action();
  });
}

void RunsTest::actionsDuringAnAnalysisStartNothing() {
  SiteWindow w;
  auto& [site, form, recorder] = w;
  SeenDuringTheRun seen;
  // The user clicks around while the batch runs: a file, the batch button, the search.
  DuringTheBatchRun(form, seen, [&form] {
    ClickListEntry(form.ListBox2, 0);
    ClickButton(form.Button3);
    ClickButton(form.btnSearch);
  });
  ClickButton(form.Button3);
  QVERIFY(seen.ran && seen.running);
  QCOMPARE(ReadFile(form.ReportPath()), kSiteReport);
  QCOMPARE(ListedFiles(form).size(), size_t(2));
  QVERIFY(form.Button3->isEnabled() && form.btnSearch->isEnabled());
}

void RunsTest::closingDuringABatchRunLetsItFinish() {
  SiteWindow w;
  auto& [site, form, recorder] = w;
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  SeenDuringTheRun seen;
  bool visible_after_close = false;
  DuringTheBatchRun(form, seen, [&form, &visible_after_close] {
    form.close();  // the user closes the window during the first file
    visible_after_close = form.isVisible();
  });
  ClickButton(form.Button3);
  QVERIFY(seen.ran && seen.running);
  QVERIFY(visible_after_close);
  QCOMPARE(ReadFile(form.ReportPath()), kSiteReport);
  QTRY_VERIFY(!form.isVisible());
}

// A name that ends in a blank, a TAB or a CR names its own file: listed, shown and
// analysed as found, not trimmed into the name of another file (or of none).
void RunsTest::namesEndingInBlanksOrControlBytesAreListedAsFound() {
  for (const std::string end : {" ", "\t", "\r"}) {
    TempFolder tree, home;
    tree.Write("x.htm", "<p>" + Repeat("plain", 4) + "</p>");
    const std::string odd = tree.Write("x.htm" + end, "<p>" + Repeat("odd", 4) + Repeat("oddly", 11) + "</p>");
    TForm1 form;
    form.SetReportPath(home / "keyw.txt");
    form.show();
    Search(form, tree.path(), "*.htm*");
    const std::vector<std::string> listed = ListedFiles(form);
    QCOMPARE(listed.size(), size_t(2));
    const int row = listed[0] == odd ? 0 : 1;
    QCOMPARE(listed[static_cast<size_t>(row)], odd);
    ClickListEntry(form.ListBox2, row);
    QCOMPARE(TableRows(form.ListView1), (Rows{{"11", "oddly"}, {"4", "odd"}}));
    ClickButton(form.Button3);
    // The report line names the file by its name part, trimmed as report lines are.
    const std::string report = ReadFile(form.ReportPath());
    QVERIFY2(report.find("x.htm**=|=**,oddly\r\n") != std::string::npos, report.c_str());
    QVERIFY2(report.find("x.htm**=|=**,plain\r\n") != std::string::npos, report.c_str());
  }
}

QTEST_MAIN(RunsTest)
#include "runs_test.moc"
