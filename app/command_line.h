// The window program's command line: --help and --version, which print and exit as
// every Qt program does, and an optional FOLDER for the folder box. The options that Qt
// itself reads (-platform, -style ...) are taken out by the application object before
// the rest is read here.
#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <string>

class QCoreApplication;

namespace keyw {

// Reads the command line first, with a plain core application and Qt's own window
// options (-platform, -style ...) left aside, so that --help, --help-all and --version
// print and exit 0, and a usage error (an unknown option, more than one FOLDER) prints
// the error and a hint to --help on standard error and exits 2, all without a display.
// Then makes the window application, which takes Qt's options out of argv, named by the
// application title and with version.
std::unique_ptr<QCoreApplication> CreateApplication(int& argc, char** argv, const QString& version);

// Reads the command line in argv as the application object left it (Qt's own options
// taken out), with the same answers to help, version and usage errors. Returns FOLDER
// when one was given: the argument's own bytes, made absolute against the current
// folder (see AbsolutePath), so that a name the locale cannot decode still names the
// same folder.
std::optional<std::string> ReadCommandLine(int argc, char** argv);

}  // namespace keyw
