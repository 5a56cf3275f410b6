// The button pictures, drawn here, and the application's icon, drawn from its SVG file.
#include "app/icons.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// The icon resource lives in this static library, so the program has to register it;
// the macro must stand outside any namespace.
static void InitIconResource() { Q_INIT_RESOURCE(keyw); }

namespace keyw {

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
