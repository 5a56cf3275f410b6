#include "app/controls.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionProgressBar>
#include <QSvgRenderer>
#include <QToolButton>

#include <algorithm>

#include "app/window_services.h"

// The icon resource lives in this static library, so the program has to register it;
// the macro must stand outside any namespace.
static void InitIconResource() { Q_INIT_RESOURCE(keyw); }

namespace keyw {

// ---- FolderBox ----

FolderBox::FolderBox(QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), browse_(new QToolButton(this)) {
  browse_->setText(QStringLiteral("…"));
  browse_->setFocusPolicy(Qt::NoFocus);
  browse_->setCursor(Qt::ArrowCursor);
  setFocusProxy(edit_);
  connect(browse_, &QToolButton::clicked, this, &FolderBox::Browse);
}

QString FolderBox::text() const { return edit_->text(); }
void FolderBox::setText(const QString& text) { edit_->setText(text); }

void FolderBox::resizeEvent(QResizeEvent*) {
  edit_->setGeometry(0, 0, width(), height());
  const int side = std::max(0, height() - 4);
  browse_->setGeometry(width() - side - 2, 2, side, side);
  edit_->setTextMargins(0, 0, side + 2, 0);
}

void FolderBox::Browse() {
  QString start = text();
  if (start.isEmpty() || !QFileInfo(start).isDir()) start = last_chosen_;
  if (start.isEmpty() || !QFileInfo(start).isDir()) start = QDir::rootPath();
  const QString chosen = QFileDialog::getExistingDirectory(this, QString(), start);
  if (chosen.isEmpty()) return;
  last_chosen_ = chosen;
  setText(chosen);
}

// ---- FileListModel / FileListBox ----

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

// ---- WordTableModel / WordTable ----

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

// ---- MemoBox ----

MemoBox::MemoBox(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setTabChangesFocus(false);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

bool MemoBox::event(QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
      event->accept();  // the memo keeps Tab: focus stays here
      return true;
    }
  }
  return QPlainTextEdit::event(event);
}

// ---- ProgressBar ----

ProgressBar::ProgressBar(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProgressBar::SetMax(long long max) {
  Measure();
  max_ = std::max(0LL, max);
  position_ = std::min(position_, max_);
}

void ProgressBar::SetPosition(long long position) {
  Measure();
  position_ = std::clamp(position, 0LL, max_);
}

void ProgressBar::SetWalkedRangeLater(std::function<long long()> measure) { measure_ = std::move(measure); }

void ProgressBar::Measure() const {
  if (!measure_) return;
  const std::function<long long()> measure = std::move(measure_);
  measure_ = nullptr;
  max_ = std::max(0LL, measure());
  position_ = max_ > 0 ? max_ - 1 : 0;
}

long long ProgressBar::Max() const {
  Measure();
  return max_;
}

long long ProgressBar::Position() const {
  Measure();
  return position_;
}

void ProgressBar::Sync() {
  Measure();
  if (shown_max_ == max_ && shown_position_ == position_) return;
  shown_max_ = max_;
  shown_position_ = position_;
  update();
}

void ProgressBar::paintEvent(QPaintEvent*) {
  Measure();
  QStyleOptionProgressBar option;
  option.initFrom(this);
  // The style takes an int range; long ranges are drawn scaled.
  constexpr long long kLimit = 1LL << 30;
  const long long scale = max_ > kLimit ? max_ / kLimit + 1 : 1;
  option.minimum = 0;
  option.maximum = static_cast<int>(std::max(1LL, max_ / scale));
  option.progress = static_cast<int>(position_ / scale);
  option.textVisible = false;
  option.state |= QStyle::State_Horizontal;
  QPainter painter(this);
  style()->drawControl(QStyle::CE_ProgressBar, &option, &painter, this);
}

// ---- Pictures ----

namespace {
QPixmap Blank16() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  return pixmap;
}
}  // namespace

QIcon MagnifierPicture() {
  QPixmap pixmap = Blank16();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // Handle towards the lower left, lens up right.
  p.setPen(QPen(QColor(0xA0, 0x52, 0x1E), 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(2.5, 13.5), QPointF(6.5, 9.5));
  p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1.6));
  p.setBrush(QColor(0xA8, 0xD8, 0xF8));
  p.drawEllipse(QPointF(10, 6), 4.6, 4.6);
  p.setPen(QPen(QColor(255, 255, 255, 200), 1.2));
  p.drawArc(QRectF(7.2, 3.2, 4, 4), 90 * 16, 90 * 16);
  return QIcon(pixmap);
}

QIcon CrossPicture() {
  QPixmap pixmap = Blank16();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0xA5, 0x2A, 0x2A), 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
  p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
  return QIcon(pixmap);
}

QIcon ApplicationIcon() {
  InitIconResource();
  // The installed icon's own file, drawn at the sizes a desktop asks for, so the window
  // and the launcher show the same picture.
  QSvgRenderer renderer(QStringLiteral(":/keyw.svg"));
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    renderer.render(&p);
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace keyw
