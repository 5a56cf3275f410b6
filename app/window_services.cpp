#include "app/window_services.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "platform/code_page.h"
#include "platform/file_io.h"

namespace keyw {

namespace {
BoxRecorder& Recorder() {
  static BoxRecorder recorder;
  return recorder;
}

void ShowBox(BoxKind kind, std::string_view text) {
  const QString qtext = ToQt(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (Recorder()) {
    Recorder()(kind, ApplicationTitleText(), qtext);
    return;
  }
  QMessageBox box(kind == BoxKind::kError ? QMessageBox::Critical : QMessageBox::NoIcon,
                  ApplicationTitleText(), qtext, QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  box.setDefaultButton(QMessageBox::Ok);
  box.exec();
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
