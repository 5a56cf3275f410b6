// The folder box's layout and its browse button.
#include "app/folder_box.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

namespace keyw {

// Lays a browse button over the right end of a line edit: each resize places both, and a click
// opens a folder dialog whose result goes back into the edit.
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
  // The right margin keeps the text clear of the button: at height 24 the side is 20 and the
  // margin 22.
  edit_->setTextMargins(0, 0, side + 2, 0);
}

void FolderBox::Browse() {
  QString start = text();
  if (start.isEmpty() || !QFileInfo(start).isDir()) start = last_chosen_;
  if (start.isEmpty() || !QFileInfo(start).isDir()) start = QDir::rootPath();
  const QString chosen = QFileDialog::getExistingDirectory(this, QString(), start);
  // A cancelled dialog returns an empty string, which leaves the box and last_chosen_ alone.
  if (chosen.isEmpty()) return;
  last_chosen_ = chosen;
  setText(chosen);
}

}  // namespace keyw
