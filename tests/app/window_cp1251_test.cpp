// The window under a single-byte locale from end to end (ru_RU.CP1251, set on the test in
// CMake): a page and its file name in Windows-1251 are listed, captioned and shown in the
// memo decoded, the tables follow the Russian order (Cyrillic before Latin), the word in
// context is found and selected by its bytes, and the report holds the page's own bytes.
#include <QTest>

#include <algorithm>

#include "app_test_support.h"
#include "platform/code_page.h"

using namespace keyw;
using namespace keyw::test;

namespace {

// A word as the page holds it (Windows-1251) and as the window shows it.
struct Word {
  std::string bytes;
  QString shown;
};

const Word kHouse{"\xE4\xEE\xEC", QString::fromUtf8("дом")};                   // 3 letters
const Word kFirTree{"\xB8\xEB\xEA\xE0", QString::fromUtf8("ёлка")};
const Word kWordRu{"\xF1\xEB\xEE\xE2\xEE", QString::fromUtf8("слово")};        // 11 times
const Word kApple{"\xFF\xE1\xEB\xEE\xEA\xEE", QString::fromUtf8("яблоко")};
const Word kAppleEn{"apple", "apple"};
const Word kZebra{"Zebra", "Zebra"};

Word Repeat(const Word& word, int times) {
  Word out;
  for (int i = 0; i < times; ++i) {
    out.bytes += word.bytes + " ";
    out.shown += word.shown + " ";
  }
  return out;
}

Word Join(std::initializer_list<Word> words) {
  Word out;
  for (const Word& w : words) {
    out.bytes += w.bytes;
    out.shown += w.shown;
  }
  return out;
}

// The rows a word table shows.
std::vector<std::pair<QString, QString>> ShownRows(WordTable* table) {
  std::vector<std::pair<QString, QString>> rows;
  const QAbstractItemModel* model = table->model();
  for (int r = 0; r < model->rowCount(); ++r) {
    rows.emplace_back(model->data(model->index(r, 0)).toString(), model->data(model->index(r, 1)).toString());
  }
  return rows;
}

}  // namespace

class WindowCp1251Test : public QObject {
  Q_OBJECT

 private slots:
  void pageInWindows1251FromSearchToReport();
  void largePageShowsAndSelectsAsItsBytesDecode();
};

void WindowCp1251Test::pageInWindows1251FromSearchToReport() {
  QVERIFY(CodePage::Current().IsSingleByte());
  const Word name{"\xF1\xF2\xF0\xE0\xED\xE8\xF6\xE0.htm", QString::fromUtf8("страница.htm")};
  const Word body = Join({Repeat(kHouse, 4), Repeat(kFirTree, 4), Repeat(kWordRu, 11), Repeat(kApple, 4),
                          Repeat(kAppleEn, 4), Repeat(kZebra, 4)});
  const std::string page = "<p>\xE4\xE0</p>\r\n<p>" + body.bytes + "</p>";
  const QString memo = QString::fromUtf8("да") + "\r\n" + body.shown.trimmed() + "\r\n";

  TempFolder tree, home;
  tree.Write(name.bytes, page);
  TForm1 form;
  form.SetReportPath(home / "keyw.txt");
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  BoxRecorderScope recorder;
  Search(form, tree.path(), "*.HTM");
  QCOMPARE(form.ListBox2->model()->rowCount(), 1);
  QCOMPARE(form.ListBox2->model()->data(form.ListBox2->model()->index(0, 0)).toString(),
           QString::fromStdString(tree.path()) + "/" + name.shown);

  ClickListEntry(form.ListBox2, 0);
  QCOMPARE(form.windowTitle(), name.shown);
  QCOMPARE(form.Memo1->toPlainText(), QString(memo).replace("\r\n", "\n").chopped(1));
  // Rows are added in the Russian order, Cyrillic first, then sorted by their count text.
  using Rows = std::vector<std::pair<QString, QString>>;
  QCOMPARE(ShownRows(form.ListView1), (Rows{{"11", kWordRu.shown},
                                            {"4", kHouse.shown},
                                            {"4", kFirTree.shown},
                                            {"4", kApple.shown},
                                            {"4", kAppleEn.shown},
                                            {"4", kZebra.shown}}));
  QCOMPARE(ShownRows(form.ListView2), (Rows{{"11", kWordRu.shown}}));

  // The word in context: found at character 106 of the memo's text (each byte one
  // character, each line break two), shown from 50 characters before it.
  const qsizetype at = memo.indexOf(kApple.shown);
  QCOMPARE(at, qsizetype(106));
  const QRect cell = form.ListView1->visualRect(form.ListView1->model()->index(3, 1));
  QTest::mouseClick(form.ListView1->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(form.ListView1->viewport(), Qt::LeftButton, {}, cell.center());
  QCOMPARE(recorder.boxes.size(), size_t(1));
  QCOMPARE(recorder.boxes[0].text, memo.mid(at - 50, 100).replace("\r\n", "\n"));
  QCOMPARE(form.Memo1->selectionStart(), at - 1);  // one line break before it
  QCOMPARE(form.Memo1->selectedText(), kApple.shown);

  // The report holds the page's own bytes.
  ClickButton(form.Button3);
  QCOMPARE(recorder.boxes.size(), size_t(1));
  QCOMPARE(form.windowTitle(), QString("0/0"));
  const std::string words = "," + kFirTree.bytes + "," + kWordRu.bytes + "," + kApple.bytes + ",apple,Zebra";
  QCOMPARE(ReadFile(form.ReportPath()),
           name.bytes + "**=|=**" + words + "\r\n\r\n\r\n\r\n," + kWordRu.bytes + "," + kWordRu.bytes + "\r\n");
}

// A page of more than a megabyte, which the memo reads from its bytes a piece at a time
// (each byte one character here): every byte shows as it decodes, a byte without a
// character of the code page too, on lines of every length, and the word in context is
// selected where it shows, far into the text.
void WindowCp1251Test::largePageShowsAndSelectsAsItsBytesDecode() {
  std::string body;
  for (int i = 0; body.size() < 1200000; ++i) {
    body += i % 5 == 2 ? "\r\n" : std::string(static_cast<size_t>(i % 40), static_cast<char>(0x80 + i % 128)) + " " +
                                     kHouse.bytes + "\x98\n";
  }
  const std::string page = "<pre>" + body + "</pre><p>" + Repeat(kApple, 4).bytes + "</p>";
  TempFolder tree, home;
  tree.Write("big.htm", page);
  TForm1 form;
  form.SetReportPath(home / "keyw.txt");
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  BoxRecorderScope recorder;
  Search(form, tree.path(), "*.htm");
  ClickListEntry(form.ListBox2, 0);
  QVERIFY(recorder.boxes.empty());
  QString shown = ToQt(form.MemoText()).replace("\r\n", "\n").chopped(1);
  // One character a byte, one for each line break but the last.
  QCOMPARE(shown.size(), qsizetype(form.MemoText().size()) - form.Memo1->lineCount() - 1);
  QCOMPARE(form.Memo1->toPlainText(), shown);
  QCOMPARE(form.Memo1->lineCount(), shown.count(u'\n') + 1);

  const auto rows = ShownRows(form.ListView1);
  const auto apple = std::find(rows.begin(), rows.end(), std::make_pair(QString("4"), kApple.shown));
  QVERIFY(apple != rows.end());
  const int row = static_cast<int>(apple - rows.begin());
  form.ListView1->scrollTo(form.ListView1->model()->index(row, 1));
  const QRect cell = form.ListView1->visualRect(form.ListView1->model()->index(row, 1));
  QTest::mouseClick(form.ListView1->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(form.ListView1->viewport(), Qt::LeftButton, {}, cell.center());
  QCOMPARE(recorder.boxes.size(), size_t(1));
  QCOMPARE(form.Memo1->selectionStart(), shown.indexOf(kApple.shown));
  QCOMPARE(form.Memo1->selectedText(), kApple.shown);
}

QTEST_MAIN(WindowCp1251Test)
#include "window_cp1251_test.moc"
