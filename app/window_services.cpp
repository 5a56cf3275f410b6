#include "app/window_services.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLibraryInfo>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>
#include <QTranslator>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "platform/app_paths.h"
#include "platform/code_page.h"

namespace keyw {

namespace {
BoxRecorder& Recorder() {
  static BoxRecorder recorder;
  return recorder;
}

// The box's text: word-wrapped at a given width (a word longer than a line is broken
// where it must), tabs expanded to every eighth average character, line breaks kept.
class BoxText final : public QWidget {
 public:
  BoxText(const QString& text, int max_width, QWidget* parent) : QWidget(parent) {
    text_ = text;
    text_.replace(QLatin1Char('\n'), QChar::LineSeparator);
    option_.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option_.setTabStopDistance(8.0 * fontMetrics().averageCharWidth());
    const QSizeF size = Layout(max_width, nullptr);
    setFixedSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    Layout(width(), &painter);
  }

 private:
  // Lays the text out in lines of at most width; draws it when painter is given.
  // Returns the widest line's natural width and the height of all lines.
  QSizeF Layout(int width, QPainter* painter) const {
    QTextLayout layout(text_, font());
    layout.setTextOption(option_);
    qreal height = 0;
    qreal widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      line.setPosition(QPointF(0, height));
      height += line.height();
      widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    if (painter != nullptr) {
      painter->setPen(palette().color(QPalette::WindowText));
      layout.draw(painter, QPointF(0, 0));
    }
    return {std::min<qreal>(widest, width), height};
  }

  QString text_;
  QTextOption option_;
};

// The width a title bar needs to show caption whole: its text in the title bar font,
// bold as many window managers draw it, and a title bar's height each for the window's
// icon, the buttons that many window managers put on every window whatever it asks for
// (minimise, maximise, close), and the padding around them.
int CaptionWidth(const QString& caption, const QWidget& box) {
  QFont font = QApplication::font("QMdiSubWindowTitleBar");  // the theme's title bar font
  font.setBold(true);
  const int bar = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
  return QFontMetrics(font).horizontalAdvance(caption) + 5 * bar;
}

// A box as the system draws one: caption, optional icon, the text in a label at most
// half the screen wide, one "OK" that Enter and Escape press, centred on the screen. It
// is at least as wide as its caption needs, so a short text does not cut the title.
void ShowRealBox(BoxKind kind, const QString& text) {
  QDialog box;
  box.setObjectName(QStringLiteral("MessageBox"));
  box.setWindowTitle(ApplicationTitleText());
  box.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                     Qt::WindowCloseButtonHint);
  box.setModal(true);
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 800, 600);
  const int max_width = std::max(1, (screen != nullptr ? screen->geometry().width() : 800) / 2);

  auto* layout = new QVBoxLayout(&box);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  auto* row = new QHBoxLayout;
  if (kind == BoxKind::kError) {
    auto* icon = new QLabel(&box);
    icon->setObjectName(QStringLiteral("MessageIcon"));
    const int side = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
    icon->setPixmap(box.style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, &box).pixmap(side, side));
    icon->setAlignment(Qt::AlignTop);
    row->addWidget(icon, 0, Qt::AlignTop);
  }
  auto* label = new BoxText(text, max_width, &box);
  label->setObjectName(QStringLiteral("MessageText"));
  row->addWidget(label, 0, Qt::AlignTop);
  layout->addLayout(row);
  // Our own text, not Qt's: it stays "OK" with Qt's Russian texts installed.
  auto* ok = new QPushButton(QStringLiteral("OK"), &box);
  ok->setObjectName(QStringLiteral("MessageOk"));
  ok->setDefault(true);  // Enter presses it; Escape closes the box as a press would
  QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
  // A box, too, stays within half the screen, however long the caption.
  const QMargins margins = layout->contentsMargins();
  layout->addStrut(std::min(CaptionWidth(box.windowTitle(), box), max_width - margins.left() - margins.right()));
  box.adjustSize();
  box.move(area.center() - box.rect().center());
  ok->setFocus();
  box.exec();
}

void ShowBox(BoxKind kind, std::string_view text) {
  const QString qtext = ToQt(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (Recorder()) {
    Recorder()(kind, ApplicationTitleText(), qtext);
    return;
  }
  ShowRealBox(kind, qtext);
}
}  // namespace

QString ToQt(std::string_view bytes) {
  const std::string utf8 = CodePage::Current().ToUtf8(bytes);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string FromQt(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return CodePage::Current().FromUtf8(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

const QString& ApplicationTitleText() {
  static const QString title = [] {
    const QString path = QCoreApplication::instance() != nullptr
                             ? QCoreApplication::applicationFilePath()
                             : QStringLiteral("keyw");
    const QByteArray bytes = path.toLocal8Bit();
    return QString::fromLocal8Bit(
        QByteArray::fromStdString(ApplicationTitle(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())))));
  }();
  return title;
}

bool InstallQtTranslations() {
  // Owned by the application, so it lives as long as the texts it supplies.
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return false;
  }
  return true;
}

void SetBoxRecorderForTesting(BoxRecorder recorder) { Recorder() = std::move(recorder); }

std::string WithFinalStop(std::string message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  return message;
}

void ShowMessageBox(std::string_view text) { ShowBox(BoxKind::kMessage, text); }

void ShowErrorBox(std::string_view message) {
  ShowBox(BoxKind::kError, WithFinalStop(std::string(message)));
}

void PumpMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

}  // namespace keyw
