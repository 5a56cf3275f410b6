// The window program's command line: --help and --version, which print and exit as
// every Qt program does, and an optional FOLDER for the folder box. The options that Qt
// itself reads (-platform, -style ...) are taken out by the application object before
// the rest is read here.
#pragma once

#include <memory>
#include <optional>
#include <string>

class QCoreApplication;

namespace keyw {

// The application object for this command line: a plain core application when the
// command line asks for -h, --help, -v or --version before any "--" (those need no
// display), else the window application. Either may take Qt's options out of argv.
std::unique_ptr<QCoreApplication> CreateApplication(int& argc, char** argv);

// Reads the command line in argv as the application object left it (Qt's own options
// taken out). --help and --version print to standard output and exit 0; an unknown
// option or more than one FOLDER prints the error to standard error and exits 1.
// Returns FOLDER when one was given: the argument's own bytes, made absolute against
// the current folder (see AbsolutePath), so that a name the locale cannot decode still
// names the same folder.
std::optional<std::string> ReadCommandLine(int argc, char** argv);

}  // namespace keyw
