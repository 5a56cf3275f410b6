// Hostile cases that go through the window: files that change between the search and
// the batch run, a page whose fragments overlap without end, and a disk that fills up
// while the report is written.
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "analysis/fragment_memo.h"
#include "app_test_support.h"
#include "platform/file_replacing.h"

using namespace keyw;
using namespace keyw::test;

class HostileWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void filesThatVanishOrChangeKindAfterTheSearchGiveEmptyLines();
  void aPageOfQuotedLinesIsShownAndCountedExactly();
  void aFullDiskKeepsThePreviousReportWhole();
};

namespace {
const std::string kPage = "<p>word word word word</p>";
}

// Listed files that are gone, or have become a pipe or a folder, by the time the batch
// run reaches them count as missing: no words, no message, no wait for a writer.
void HostileWindowTest::filesThatVanishOrChangeKindAfterTheSearchGiveEmptyLines() {
  TempFolder tree, home;
  for (const char* name : {"a.htm", "gone.htm", "pipe.htm", "folder.htm"}) tree.Write(name, kPage);
  TForm1 form;
  form.SetReportPath(home / "keyw.txt");
  form.show();
  BoxRecorderScope recorder;
  Search(form, tree.path(), "*.htm");
  QCOMPARE(ListedFiles(form).size(), size_t(4));
  std::filesystem::remove((tree / "gone.htm"));
  std::filesystem::remove((tree / "pipe.htm"));
  QCOMPARE(::mkfifo((tree / "pipe.htm").c_str(), 0600), 0);
  std::filesystem::remove((tree / "folder.htm"));
  std::filesystem::create_directory((tree / "folder.htm"));

  ClickButton(form.Button3);
  QVERIFY(recorder.boxes.empty());
  std::string expected;
  for (const std::string& listed : ListedFiles(form)) {
    const std::string name = listed.substr(listed.rfind('/') + 1);
    expected += name + (name == "a.htm" ? "**=|=**,word\r\n" : "**=|=**\r\n");
  }
  QCOMPARE(ReadFile(form.ReportPath()), expected + "\r\n\r\n\r\n\r\n");
}

// A page of 3,200 quoted lines in one <pre>: its fragments add up to some 70 MB, past
// what the memo makes; it shows them from the page's text and counts them exactly.
void HostileWindowTest::aPageOfQuotedLinesIsShownAndCountedExactly() {
  TempFolder tree, home;
  std::string page = "<p>first</p><pre>";
  for (int i = 0; i < 3200; ++i) page += "> alpha beta\n";
  tree.Write("quoted.htm", page + "</pre>");
  TForm1 form;
  form.SetReportPath(home / "keyw.txt");
  form.show();
  BoxRecorderScope recorder;
  Search(form, tree.path(), "*.htm");
  ClickListEntry(form.ListBox2, 0);
  QVERIFY(recorder.boxes.empty());
  QVERIFY(form.MemoModel() != nullptr);
  QCOMPARE(form.MemoText(), std::string());
  // "first", then the stretch's 3,201 fragments: 3,200 lines, 3,200 (the tail after the
  // first quote mark), 3,199, ... 1.
  QCOMPARE(form.Memo1->lineCount(), qsizetype(1 + 3200 + 3200LL * 3201 / 2));
  QCOMPARE(form.MemoModel()->LineBytes(1), std::string_view("> alpha beta"));
  form.Memo1->select(0, 30);
  QCOMPARE(form.Memo1->selectedText(), QString("first\n> alpha beta\n> alpha bet"));
  // alpha and beta stand in the fragments of 3,200 ">" after the one of <pre>.
  QCOMPARE(TableRows(form.ListView1), (std::vector<std::pair<std::string, std::string>>{
                                          {"5124800", "alpha"}, {"5124800", "beta"}}));
  QCOMPARE(form.ProgressBar->Max(), 3);  // first, alpha, beta

  // The word's first occurrence is in the second fragment shown.
  form.ListView1->selectRow(0);
  form.ListView1DblClick(form.ListView1);
  QCOMPARE(recorder.boxes.size(), size_t(1));
  std::string expected = "first\r\n";
  while (expected.size() < 100) expected += "> alpha beta\r\n";
  QCOMPARE(recorder.boxes[0].text, QString::fromStdString(expected.substr(0, 100)).replace("\r\n", "\n"));
  QCOMPARE(form.Memo1->selectionStart(), qsizetype(8));
  QCOMPARE(form.Memo1->selectedText(), QString("alpha"));

  ClickButton(form.Button3);
  QCOMPARE(ReadFile(form.ReportPath()), std::string("quoted.htm**=|=**,alpha,beta\r\n\r\n\r\n\r\n,alpha,beta,alpha,beta\r\n"));
}

// The disk fills up after a few bytes of the new report: the run ends with the write
// failure and the report of the run before stays as it was.
void HostileWindowTest::aFullDiskKeepsThePreviousReportWhole() {
  TempFolder tree, home;
  tree.Write("a.htm", kPage);
  home.Write("keyw.txt", "previous report\r\n");
  TForm1 form;
  form.SetReportPath(home / "keyw.txt");
  form.show();
  BoxRecorderScope recorder;
  Search(form, tree.path(), "*.htm");
  testing_hooks::LimitWrittenBytes(5);
  ClickButton(form.Button3);
  testing_hooks::LimitWrittenBytes(std::nullopt);
  QCOMPARE(recorder.boxes.size(), size_t(1));
  QCOMPARE(recorder.boxes[0].text, QString("Stream write error."));
  QCOMPARE(ReadFile(form.ReportPath()), std::string("previous report\r\n"));
  QCOMPARE(std::distance(std::filesystem::directory_iterator(home.path()), {}), 1L);  // no temporary left
}

QTEST_MAIN(HostileWindowTest)
#include "hostile_window_test.moc"
