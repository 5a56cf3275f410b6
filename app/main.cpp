// Program start: the application object, the main window, the event loop.
#include <QApplication>

#include <clocale>

#include "app/unit1.h"
#include "app/window_services.h"

int main(int argc, char* argv[]) {
  std::setlocale(LC_ALL, "");  // the system's error texts in the user's language
  QApplication application(argc, argv);
  application.setApplicationName(keyw::ApplicationTitleText());
  keyw::TForm1 Form1;
  Form1.show();
  application.exec();
  return 0;
}
