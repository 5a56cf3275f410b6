// The word tables: a model of caption and word rows kept in caption order, merged in
// batches, and the read-only table with hot tracking that shows it.
#pragma once

#include <QAbstractTableModel>
#include <QPoint>
#include <QTableView>

#include <string>
#include <string_view>
#include <vector>

class QTimer;

namespace keyw {

// Rows of a word table: caption (the count as text) and word, as bytes. Rows stand in
// ascending byte order of their captions; a row added with a caption already present goes
// after the rows that have it. Added rows are merged in on Flush().
class WordTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  struct Row {
    std::string caption;
    std::string word;
  };

  using QAbstractTableModel::QAbstractTableModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void Clear();
  void AddRow(std::string_view caption, std::string_view word);
  void Flush();
  // All rows in table order, pending ones merged in first.
  const std::vector<Row>& Rows();

 private:
  std::vector<Row> rows_;
  std::vector<Row> pending_;
  bool cleared_ = false;  // rows_ go at the next flush
};

// A word table: report view with the columns "Число" and "Слово", grid lines, whole-row
// selection, hot tracking, read-only, single selection; clicking a header does nothing.
// Hot tracking: the row under the mouse pointer becomes selected once the pointer has
// rested on it for kHoverRestMs. Neither that nor a click scrolls the table, so the row
// selected is always the row pointed at, also a partly visible one; the keyboard
// scrolls the selected row into view.
class WordTable : public QTableView {
  Q_OBJECT
 public:
  static constexpr int kHoverRestMs = 400;

  explicit WordTable(QWidget* parent = nullptr);
  WordTableModel* wordModel() const { return model_; }
  int selectedRow() const;  // -1 when none

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void SelectRestingRow();

  WordTableModel* model_;
  QTimer* hover_timer_;
  QPoint hover_position_;  // in viewport coordinates
};

}  // namespace keyw
