// The single-file view, the word context and the batch run, driven through the window.
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cerrno>

#include "app_test_support.h"
#include "platform/file_reading.h"
#include "platform/paths.h"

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

}  // namespace

class RunsTest : public QObject {
  Q_OBJECT

 private slots:
  void clickingAFileShowsItsTextAndWords();
  void sameFileTwiceLeavesTheMemoEmpty();
  void doubleClickShowsTheWordInContext();
  void batchWritesTheReport();
  void batchRunLeavesWhatTheChainLeaves();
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

// Runs `action` at the first pump of the batch run that the next click starts.
template <class Action>
void DuringTheBatchRun(TForm1& form, bool& ran, Action action) {
  QTimer::singleShot(0, &form, [&form, &ran, action] {
    QVERIFY(form.AnalysisRunning());
    ran = true;
    action();
  });
}

void RunsTest::actionsDuringAnAnalysisStartNothing() {
  SiteWindow w;
  auto& [site, form, recorder] = w;
  bool ran = false;
  // The user clicks around while the batch runs: a file, the batch button, the search.
  DuringTheBatchRun(form, ran, [&form] {
    ClickListEntry(form.ListBox2, 0);
    ClickButton(form.Button3);
    ClickButton(form.btnSearch);
  });
  ClickButton(form.Button3);
  QVERIFY(ran);
  QCOMPARE(ReadFile(form.ReportPath()), kSiteReport);
  QCOMPARE(ListedFiles(form).size(), size_t(2));
  QVERIFY(form.Button3->isEnabled() && form.btnSearch->isEnabled());
}

void RunsTest::closingDuringABatchRunLetsItFinish() {
  SiteWindow w;
  auto& [site, form, recorder] = w;
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  bool ran = false;
  DuringTheBatchRun(form, ran, [&form] {
    form.close();  // the user closes the window during the first file
    QVERIFY(form.isVisible());
  });
  ClickButton(form.Button3);
  QVERIFY(ran);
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
