// The window program's command line; see command_line.h.
#include "app/command_line.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>
#include <algorithm>
#include <iterator>

#include "app/window_services.h"
#include "platform/paths.h"

namespace keyw {

namespace {

// The options of every Qt window program (QGuiApplication's and QApplication's), which
// the window application takes out of the command line itself: those that take a value
// and those that do not. Either may be written with one dash or two, and a value also
// with "=".
constexpr std::string_view kQtOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon", "qwindowtitle",
    "session", "display", "geometry", "title", "name", "icon", "style", "stylesheet", "qmljsdebugger"};
constexpr std::string_view kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};

// The option's name without its dashes and any "=value"; empty for an argument that is
// no option.
std::string_view OptionName(std::string_view argument) {
  if (argument.size() < 2 || argument[0] != '-') return {};
  argument.remove_prefix(argument[1] == '-' ? 2 : 1);
  return argument.substr(0, argument.find('='));
}

// argv without Qt's own options, for reading the rest before a window application (and
// so a display) exists.
std::vector<char*> WithoutQtOptions(int argc, char** argv) {
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--") {
      rest.insert(rest.end(), argv + i, argv + argc);
      break;
    }
    const std::string_view name = OptionName(argument);
    const bool has_value = argument.find('=') != std::string_view::npos;
    if (std::find(std::begin(kQtFlags), std::end(kQtFlags), name) != std::end(kQtFlags)) continue;
    if (std::find(std::begin(kQtOptionsWithValue), std::end(kQtOptionsWithValue), name) !=
        std::end(kQtOptionsWithValue)) {
      if (!has_value && i + 1 < argc) ++i;
      continue;
    }
    rest.push_back(argv[i]);
  }
  rest.push_back(nullptr);
  return rest;
}

// Usage errors end the program with status 2 and a hint to --help, as command-line
// tools do.
[[noreturn]] void UsageError(const QString& message) {
  const QByteArray name = QCoreApplication::applicationName().toLocal8Bit();
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", name.constData(),
               message.toLocal8Bit().constData(), name.constData());
  std::exit(2);
}

struct ParsedLine {
  QStringList arguments;
  QStringList positional;
};

// Parses arguments; prints and exits on --help, --help-all, --version and usage errors.
ParsedLine Parse(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Finds the frequent words of a folder of web pages."));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("FOLDER"),
                               QStringLiteral("The folder to put in the folder box; nothing is searched yet."),
                               QStringLiteral("[FOLDER]"));
  // --help and --version win over a usage error elsewhere on the line.
  const bool parsed = parser.parse(arguments);
  if (parser.isSet(version)) parser.showVersion();
  if (parser.isSet(help)) parser.showHelp(0);
  if (arguments.contains(QStringLiteral("--help-all"))) parser.process(arguments);  // prints and exits
  if (!parsed) UsageError(parser.errorText());
  ParsedLine line{arguments, parser.positionalArguments()};
  if (line.positional.size() > 1) UsageError(QStringLiteral("more than one FOLDER"));
  return line;
}

QStringList Arguments(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc && argv[i] != nullptr; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  return arguments;
}

}  // namespace

std::unique_ptr<QCoreApplication> CreateApplication(int& argc, char** argv, const QString& version) {
  {
    // The command line is read before the window application is made, with Qt's own
    // options left aside: help, the version and usage errors need no display.
    std::vector<char*> rest = WithoutQtOptions(argc, argv);
    int rest_count = static_cast<int>(rest.size()) - 1;
    const QCoreApplication reader(rest_count, rest.data());
    // The title comes from the executable's path, which takes an application object.
    QCoreApplication::setApplicationName(ApplicationTitleText());
    QCoreApplication::setApplicationVersion(version);
    Parse(Arguments(rest_count, rest.data()));
  }
  auto application = std::make_unique<QApplication>(argc, argv);
  QCoreApplication::setApplicationName(ApplicationTitleText());
  QCoreApplication::setApplicationVersion(version);
  return application;
}

std::optional<std::string> ReadCommandLine(int argc, char** argv) {
  const QStringList arguments = Arguments(argc, argv);
  const ParsedLine line = Parse(arguments);
  if (line.positional.isEmpty()) return std::nullopt;
  // The parser decoded the argument in the locale; take its bytes from argv instead, so
  // that a byte the locale cannot decode still names the same folder.
  for (int i = argc - 1; i >= 1; --i) {
    if (arguments[i] == line.positional.front()) return AbsolutePath(argv[i]);
  }
  return AbsolutePath(line.positional.front().toLocal8Bit().toStdString());
}

}  // namespace keyw
