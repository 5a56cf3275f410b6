// Helpers for the window tests: a recorder for the message and error boxes, and clicks
// on the real controls.
#pragma once

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/controls.h"
#include "app/unit1.h"
#include "app/window_services.h"
#include "tests/support/temp_folder.h"

namespace keyw::test {

struct Box {
  BoxKind kind;
  QString caption;
  QString text;
};

// Records every message and error box instead of showing it.
class BoxRecorderScope {
 public:
  BoxRecorderScope() {
    SetBoxRecorderForTesting([this](BoxKind kind, const QString& caption, const QString& text) {
      boxes.push_back(Box{kind, caption, text});
    });
  }
  ~BoxRecorderScope() { SetBoxRecorderForTesting(nullptr); }
  std::vector<Box> boxes;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void ClickButton(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

// Clicks entry `row` of the file list as a user would.
inline void ClickListEntry(FileListBox* list, int row) {
  list->fileModel()->Flush();
  const QRect rect = list->visualRect(list->model()->index(row, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

// Searches root with masks through the window's own button.
inline void Search(TForm1& form, const std::string& root, const QString& masks = "*.htm;*html;*.txt") {
  form.JvDirectoryBox1->setText(QString::fromStdString(root));
  form.Edit1->setText(masks);
  ClickButton(form.btnSearch);
}

inline std::vector<std::string> ListedFiles(TForm1& form) {
  std::vector<std::string> out;
  for (size_t i = 0; i < form.ListBox2->fileModel()->Count(); ++i) out.push_back(form.ListBox2->fileModel()->At(i));
  return out;
}

inline std::vector<std::pair<std::string, std::string>> TableRows(WordTable* table) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& row : table->wordModel()->Rows()) out.emplace_back(row.caption, row.word);
  return out;
}

}  // namespace keyw::test
