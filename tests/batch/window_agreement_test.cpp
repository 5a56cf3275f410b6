// The batch command and the window's batch run must write the same report: both run on
// one tree (so both see the system's listing order), the window through its own buttons.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

#include "app/folder_box.h"
#include "app/unit1.h"
#include "app/window_services.h"
#include "tests/batch/batch_test_support.h"

using namespace keyw;

class WindowAgreementTest : public QObject {
  Q_OBJECT

 private slots:
  void batchCommandWritesTheWindowsReport();
};

void WindowAgreementTest::batchCommandWritesTheWindowsReport() {
  // Several files per folder, case variants, Cyrillic, an invalid byte, a file without
  // tags and one that matches no mask.
  TempFolder tree;
  const char* words[] = {"alpha", "Alpha", "beta", "gam", "дельта", "Дельта", "zeta\xFF", "omega"};
  for (int i = 0; i < 24; ++i) {
    std::string text = "<p>";
    for (int w = 0; w < 8; ++w) text += Repeat(words[(i + w) % 8], (i * 5 + w * 3) % 14);
    text += "</p>";
    tree.Write("site/" + std::to_string(i % 3) + "/page" + std::to_string(i) + (i % 2 ? ".html" : ".htm"), text);
  }
  tree.Write("site/notes.txt", "no tags");
  tree.Write("site/style.css", "<p>" + Repeat("skipped", 20) + "</p>");

  std::vector<QString> boxes;
  SetBoxRecorderForTesting([&boxes](BoxKind, const QString&, const QString& text) { boxes.push_back(text); });
  TForm1 form;
  form.SetReportPath(tree / "window.txt");
  form.show();
  form.JvDirectoryBox1->setText(QString::fromStdString(tree / "site"));
  form.Edit1->setText(QString::fromStdString(std::string(kDefaultMasks)));
  QTest::mouseClick(form.btnSearch, Qt::LeftButton);
  QTest::mouseClick(form.Button3, Qt::LeftButton);
  SetBoxRecorderForTesting(nullptr);
  QVERIFY(boxes.empty());

  const BatchResult result = RunBatchCommand({"--jobs", "2", "--output", tree / "batch.txt", tree / "site"});
  QCOMPARE(result.exit_code, 0);
  const std::string window_report = tree.Read("window.txt");
  QVERIFY(window_report.size() > 200);
  QCOMPARE(tree.Read("batch.txt"), window_report);
}

QTEST_MAIN(WindowAgreementTest)
#include "window_agreement_test.moc"
