// The word tables' model, merged in caption order, and the table's clicks and hot tracking.
#include "app/word_table.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>
#include <iterator>

#include "app/window_services.h"

namespace keyw {

int WordTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int WordTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant WordTableModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || static_cast<size_t>(index.row()) >= rows_.size()) {
    return {};
  }
  const Row& row = rows_[static_cast<size_t>(index.row())];
  return ToQt(index.column() == 0 ? row.caption : row.word);
}

QVariant WordTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
  return section == 0 ? QStringLiteral("Число") : QStringLiteral("Слово");
}

void WordTableModel::Clear() {
  // The rows go when the table next catches up, so a table that is emptied and filled
  // again between two paints (once per file in a batch run) is reset once, not twice.
  cleared_ = true;
  pending_.clear();
}

void WordTableModel::AddRow(std::string_view caption, std::string_view word) {
  pending_.push_back(Row{std::string(caption), std::string(word)});
}

void WordTableModel::Flush() {
  if (pending_.empty() && !cleared_) return;
  auto by_caption = [](const Row& a, const Row& b) { return a.caption < b.caption; };
  // Inserting each row after the rows with the same caption, one by one, gives the
  // same table as a stable merge in which the rows already there go first.
  std::stable_sort(pending_.begin(), pending_.end(), by_caption);
  std::vector<Row> merged;
  if (cleared_) {
    merged.swap(pending_);
  } else {
    merged.reserve(rows_.size() + pending_.size());
    std::merge(std::make_move_iterator(rows_.begin()), std::make_move_iterator(rows_.end()),
               std::make_move_iterator(pending_.begin()), std::make_move_iterator(pending_.end()),
               std::back_inserter(merged), by_caption);
  }
  beginResetModel();
  rows_.swap(merged);
  pending_.clear();
  cleared_ = false;
  endResetModel();
}

const std::vector<WordTableModel::Row>& WordTableModel::Rows() {
  Flush();
  return rows_;
}

WordTable::WordTable(QWidget* parent) : QTableView(parent), model_(new WordTableModel(this)) {
  setModel(model_);
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  horizontalHeader()->setSectionsClickable(false);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setColumnWidth(0, 85);
  setColumnWidth(1, 200);
  setShowGrid(true);
  setWordWrap(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSortingEnabled(false);
  setTabKeyNavigation(false);  // Tab leaves the table, as it leaves every other control
  setMouseTracking(true);
  hover_timer_ = new QTimer(this);
  hover_timer_->setSingleShot(true);
  hover_timer_->setInterval(kHoverRestMs);
  connect(hover_timer_, &QTimer::timeout, this, &WordTable::SelectRestingRow);
}

void WordTable::mouseMoveEvent(QMouseEvent* event) {
  hover_position_ = event->position().toPoint();
  hover_timer_->start();
  setAutoScroll(false);  // dragging over a partly visible row selects it where it is
  QTableView::mouseMoveEvent(event);
  setAutoScroll(true);
}

void WordTable::leaveEvent(QEvent* event) {
  hover_timer_->stop();
  QTableView::leaveEvent(event);
}

// A click selects the row under the pointer without scrolling it into view: scrolling
// would put another row under the pointer, and the second click of a double click
// would land on that one.
void WordTable::mousePressEvent(QMouseEvent* event) {
  setAutoScroll(false);
  QTableView::mousePressEvent(event);
  setAutoScroll(true);
}

void WordTable::mouseDoubleClickEvent(QMouseEvent* event) {
  setAutoScroll(false);
  QTableView::mouseDoubleClickEvent(event);
  setAutoScroll(true);
}

void WordTable::SelectRestingRow() {
  if (!viewport()->rect().contains(hover_position_)) return;
  const QModelIndex index = indexAt(hover_position_);
  if (!index.isValid() || selectedRow() == index.row()) return;
  setAutoScroll(false);  // a partly visible row stays where it is: no scrolling by itself
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  setAutoScroll(true);
}

int WordTable::selectedRow() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

}  // namespace keyw
