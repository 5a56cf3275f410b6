// The found files' model, shown in batches, and the list box that tells the user's
// selections from the program's.
#include "app/file_list_box.h"

#include <QHelpEvent>
#include <QHeaderView>
#include <QToolTip>

#include "app/window_services.h"

namespace keyw {

int FileListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= shown_) return {};
  return ToQt(entries_[static_cast<size_t>(index.row())]);
}

void FileListModel::Clear() {
  beginResetModel();
  entries_.clear();
  shown_ = 0;
  endResetModel();
}

void FileListModel::Append(std::string_view path) { entries_.emplace_back(path); }

void FileListModel::Flush() {
  const int total = static_cast<int>(entries_.size());
  if (total == shown_) return;
  beginInsertRows({}, shown_, total - 1);
  shown_ = total;
  endInsertRows();
}

FileListBox::FileListBox(QWidget* parent) : QTableView(parent), model_(new FileListModel(this)) {
  setModel(model_);
  horizontalHeader()->hide();
  horizontalHeader()->setStretchLastSection(true);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height());  // 13 pixels as designed
  setShowGrid(false);
  setWordWrap(false);
  setTextElideMode(Qt::ElideNone);  // a long path is cut off at the edge, as typed
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTabKeyNavigation(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Every way of selecting ends in a change of selection; a model reset clears it
  // without a signal, and an empty selection is never the user's.
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (!quiet_ && selectedRow() >= 0) emit userSelected();
  });
  // A click on the entry that is already selected changes nothing, but the user picked
  // it again, and it is shown again.
  connect(this, &QTableView::clicked, this, [this](const QModelIndex& index) {
    if (index.isValid() && index.row() == row_before_press_ && index.row() == selectedRow()) emit userSelected();
  });
}

void FileListBox::mousePressEvent(QMouseEvent* event) {
  row_before_press_ = selectedRow();
  QTableView::mousePressEvent(event);
}

bool FileListBox::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QTableView::viewportEvent(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  const QModelIndex index = indexAt(help->pos());
  const QRect rect = visualRect(index);
  // The delegate's own measure of the entry, margins and all, against the room it has.
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.rect = rect;
  if (index.isValid() && itemDelegateForIndex(index)->sizeHint(option, index).width() > rect.width()) {
    QToolTip::showText(help->globalPos(), index.data(Qt::DisplayRole).toString(), viewport(), rect);
  } else {
    QToolTip::hideText();
  }
  return true;
}

QModelIndex FileListBox::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  switch (action) {
    case MoveHome:
    case MoveEnd:
      return QTableView::moveCursor(action, modifiers | Qt::ControlModifier);
    case MoveLeft:
      return QTableView::moveCursor(MoveUp, modifiers);
    case MoveRight:
      return QTableView::moveCursor(MoveDown, modifiers);
    default:
      return QTableView::moveCursor(action, modifiers);
  }
}

int FileListBox::selectedRow() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void FileListBox::selectRowQuietly(int row) {
  model_->Flush();
  const QModelIndex index = model_->index(row, 0);
  quiet_ = true;
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  quiet_ = false;
  scrollTo(index);
}

QItemSelectionModel::SelectionFlags FileListBox::selectionCommand(const QModelIndex& index,
                                                                  const QEvent* event) const {
  const QItemSelectionModel::SelectionFlags command = QTableView::selectionCommand(index, event);
  // A single-selection list box moves its selection; it never empties it.
  if (!index.isValid() || command.testAnyFlags(QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)) {
    return QItemSelectionModel::NoUpdate;
  }
  return command;
}

}  // namespace keyw
