// The window program's command line; see command_line.h.
#include "app/command_line.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/paths.h"

namespace keyw {

std::unique_ptr<QCoreApplication> CreateApplication(int& argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (std::strcmp(argument, "--") == 0) break;
    for (const char* text_only : {"-h", "--help", "-v", "--version"}) {
      if (std::strcmp(argument, text_only) == 0) return std::make_unique<QCoreApplication>(argc, argv);
    }
  }
  return std::make_unique<QApplication>(argc, argv);
}

std::optional<std::string> ReadCommandLine(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Finds the frequent words of a folder of web pages."));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("FOLDER"),
                               QStringLiteral("The folder to put in the folder box; nothing is searched yet."),
                               QStringLiteral("[FOLDER]"));
  // --help and --version win over options that only the window application knows, so
  // "keyw -platform offscreen --help" prints the usage too.
  if (!parser.parse(arguments)) {
    if (parser.isSet(version)) parser.showVersion();
    if (parser.isSet(help)) parser.showHelp(0);
  }
  parser.process(arguments);  // exits on --help, --help-all, --version and unknown options

  const QStringList positional = parser.positionalArguments();
  auto fail = [](const char* message) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), message);
    std::exit(1);
  };
  if (positional.size() > 1) fail("more than one FOLDER");
  // A safety net: the core application is only made for --help and --version, which
  // have exited above, and the window needs the window application.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) fail("the window cannot start here");
  if (positional.isEmpty()) return std::nullopt;

  // The parser decoded the argument in the locale; take its bytes from argv instead, so
  // that a byte the locale cannot decode still names the same folder.
  for (int i = argc - 1; i >= 1; --i) {
    if (arguments[i] == positional.front()) return AbsolutePath(argv[i]);
  }
  return AbsolutePath(positional.front().toLocal8Bit().toStdString());
}

}  // namespace keyw
