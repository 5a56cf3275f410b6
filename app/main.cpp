// Program start: the application object, the command line, the main window, the event
// loop.
#include <QCoreApplication>

#include <clocale>
#include <memory>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "app/folder_box.h"
#include "app/unit1.h"
#include "app/window_services.h"

int main(int argc, char* argv[]) {
  std::setlocale(LC_ALL, "");  // the system's error texts in the user's language
  const std::unique_ptr<QCoreApplication> application =
      keyw::CreateApplication(argc, argv, QStringLiteral(KEYW_VERSION));
  const std::optional<std::string> folder = keyw::ReadCommandLine(argc, argv);
  // After the command line: --help and --version print their usage text in English, and
  // have exited by now. Without the file the window still works, with Qt's texts in English.
  keyw::InstallQtTranslations();
  keyw::TForm1 Form1;
  if (folder) Form1.JvDirectoryBox1->setText(keyw::ToQt(*folder));
  Form1.show();
  application->exec();
  return 0;
}
