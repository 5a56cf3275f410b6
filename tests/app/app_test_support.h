// Helpers for the window tests: a temporary folder tree, a recorder for the message and
// error boxes, and clicks on the real controls.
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

namespace keyw::test {

class TempTree {
 public:
  TempTree() {
    char pattern[] = "/tmp/keyw-app-XXXXXX";
    root_ = ::mkdtemp(pattern);
  }
  ~TempTree() { std::filesystem::remove_all(root_); }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // Writes a file (making its folders), bytes as given.
  std::string Write(const std::string& relative, const std::string& bytes) const {
    const std::filesystem::path path = std::filesystem::path(root_) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  std::string Path(const std::string& relative = {}) const {
    return relative.empty() ? root_ : root_ + "/" + relative;
  }

 private:
  std::string root_;
};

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
