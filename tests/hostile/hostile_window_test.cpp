// Hostile cases that go through the window: files that change between the search and
// the batch run, a page whose fragments overlap without end, and a disk that fills up
// while the report is written.
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "app_test_support.h"
#include "platform/file_replacing.h"

using namespace keyw;
using namespace keyw::test;

class HostileWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void filesThatVanishOrChangeKindAfterTheSearchGiveEmptyLines();
  void aPageFullOfGreaterThanSignsShowsTheScanFailure();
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

void HostileWindowTest::aPageFullOfGreaterThanSignsShowsTheScanFailure() {
  TempFolder tree, home;
  const std::string page = tree.Write("gt.htm", std::string(20000, '>') + "<");
  TForm1 form;
  form.SetReportPath(home / "keyw.txt");
  form.show();
  BoxRecorderScope recorder;
  Search(form, tree.path(), "*.htm");
  ClickListEntry(form.ListBox2, 0);
  QCOMPARE(recorder.boxes.size(), size_t(1));
  QCOMPARE(recorder.boxes[0].kind, BoxKind::kError);
  QCOMPARE(recorder.boxes[0].text,
           QString::fromStdString("Cannot scan file \"" + page + "\". Its text fragments overlap too much."));
  QVERIFY(form.Button3->isEnabled() && form.btnSearch->isEnabled());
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
