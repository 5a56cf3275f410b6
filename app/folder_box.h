// The folder box, where the user types or picks the folder that the search walks.
#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace keyw {

// A one-line folder box with a small browse button at its right end. The button opens
// the system's folder dialog at the folder in the box (else the folder last chosen, else
// "/"); the chosen folder replaces the box's text.
class FolderBox : public QWidget {
  Q_OBJECT
 public:
  explicit FolderBox(QWidget* parent = nullptr);
  QString text() const;
  void setText(const QString& text);
  QLineEdit* edit() const { return edit_; }
  QToolButton* browseButton() const { return browse_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Browse();

  QLineEdit* edit_;
  QToolButton* browse_;
  QString last_chosen_;
};

}  // namespace keyw
