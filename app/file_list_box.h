// The list of found files: a model that takes entries as the search finds them and shows
// them in batches, and a single-selection list box that tells the user's selections apart
// from the program's.
#pragma once

#include <QAbstractListModel>
#include <QTableView>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace keyw {

// The found files, in the order of finding. Entries become visible to the view when
// Flush() runs (the search flushes at every pump), so appending stays cheap.
class FileListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  void Clear();
  void Append(std::string_view path);
  void Flush();
  size_t Count() const { return entries_.size(); }
  const std::string& At(size_t i) const { return entries_[i]; }

 private:
  std::vector<std::string> entries_;
  int shown_ = 0;
};

// The file list box: single selection, unsorted. userSelected fires once for every
// change of selection that the user makes, by mouse (click, drag, right click) or by
// keyboard, and for a left click on the entry already selected; never when the program
// selects an entry. The user can move the selection
// but not remove it: Ctrl+click, Ctrl+Space and clicks beside the entries leave it as
// it is.
//
// A long path is cut off at the box's edge; resting the pointer on such an entry shows
// the whole path in a tooltip (none for an entry that fits).
//
// A table of one column, so that rows added during a search cost the view nothing but
// their count: a list view lays all its rows out again on every addition, which made a
// search of a million files take minutes and kept the rows from painting until it ended.
class FileListBox : public QTableView {
  Q_OBJECT
 public:
  explicit FileListBox(QWidget* parent = nullptr);
  FileListModel* fileModel() const { return model_; }
  int selectedRow() const;           // -1 when none
  void selectRowQuietly(int row);    // selects and scrolls into view; fires nothing

 signals:
  void userSelected();

 protected:
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event = nullptr) const override;
  void mousePressEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  // Home and End go to the first and last entry; Left and Right act as Up and Down.
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

 private:
  FileListModel* model_;
  bool quiet_ = false;
  int row_before_press_ = -1;
};

}  // namespace keyw
