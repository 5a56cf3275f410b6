// Helpers for the window tests: a recorder for the message and error boxes, and clicks
// on the real controls.
#pragma once

#include <QLineEdit>
#include <QTableView>
#include <QPushButton>
#include <QTest>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/file_list_box.h"
#include "app/folder_box.h"
#include "app/memo_box.h"
#include "app/progress_bar.h"
#include "app/unit1.h"
#include "app/window_services.h"
#include "app/word_table.h"
#include "platform/folder_listing.h"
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

// A made-up tree, listed without touching the disk: the root "/big/" holds the folders
// d0 .. d<folders-1>, each holding the empty pages p0.htm .. p<pages-1>.htm.
class GeneratedTreeLister final : public FolderLister {
 public:
  GeneratedTreeLister(int folders, int pages) : folders_(folders), pages_(pages) {}

  std::unique_ptr<FolderListing> Open(const std::string& folder_path, ListingStatus* status) override {
    *status = {};
    if (folder_path == "/big/") return std::make_unique<Listing>(folders_, true, 0);
    if (folder_path.rfind("/big/d", 0) == 0) {
      return std::make_unique<Listing>(pages_, false, std::stoull(folder_path.substr(6)) + 1);
    }
    *status = {ListingError::kNotFound, ENOENT};
    return nullptr;
  }
  bool LookUp(const std::string& path, bool* is_folder) override {
    *is_folder = true;
    return path == "/big";
  }

 private:
  class Listing final : public FolderListing {
   public:
    Listing(int count, bool folders, uint64_t inode) : count_(count), folders_(folders), inode_(inode) {}
    bool Next(FolderEntry& entry) override {
      if (next_ >= count_) return false;
      entry.is_folder = folders_;
      entry.name = (folders_ ? "d" + std::to_string(next_) : "p" + std::to_string(next_) + ".htm");
      ++next_;
      return true;
    }
    ListingStatus Status() const override { return {}; }
    FolderIdentity Identity() const override { return {1, inode_}; }

   private:
    int count_;
    bool folders_;
    uint64_t inode_;
    int next_ = 0;
  };
  int folders_;
  int pages_;
};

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
