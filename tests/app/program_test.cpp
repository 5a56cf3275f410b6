// The window program as the desktop starts it: its icon, and its command line (--help,
// --version, FOLDER) both in the process and through the installed executable.
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSvgRenderer>
#include <QTest>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/unit1.h"
#include "platform/paths.h"

using namespace keyw;

namespace {

// Draws the SVG at the exact pixel size asked for, so that the result can be compared with the
// window's icon pixel by pixel.
QImage Rendered(QSvgRenderer& renderer, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, and the SVG need not cover them all, so the comparison
  // would vary without this fill.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  renderer.render(&painter);
  return image;
}

// An exit code of -1 stands for a run that gave no code of its own: it did not start, timed out or
// crashed. A test that expects 0 or 2 then fails on it.
struct Finished {
  int exit_code = -1;
  QString out;
  QString err;
};

// Runs the keyw executable with no display at all unless the arguments name a platform.
Finished RunKeyw(const QStringList& arguments) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // QT_QPA_PLATFORM goes too: an inherited "offscreen" would let the program start without a
  // display and hide that it asked for one.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(KEYW_EXECUTABLE), arguments);
  Finished finished;
  // False after 30 seconds or when the program could not be started. The second wait lets the
  // killed process end before its QProcess is destroyed.
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished();
    return finished;
  }
  finished.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  finished.out = QString::fromUtf8(process.readAllStandardOutput());
  finished.err = QString::fromUtf8(process.readAllStandardError());
  return finished;
}

// ReadCommandLine over a made-up argv.
std::optional<std::string> Read(std::vector<std::string> arguments) {
  // The program name must go in before the pointers are taken below, since inserting moves the
  // strings.
  arguments.insert(arguments.begin(), "keyw");
  std::vector<char*> argv;
  // By reference, because argv must point into the strings of the vector, which outlive the call;
  // pointers into loop copies would dangle.
  for (std::string& a : arguments) argv.push_back(a.data());
  // argv ends in a null pointer that argc does not count: for one argument argc is 2 and argv has
  // three entries.
  argv.push_back(nullptr);
  return ReadCommandLine(static_cast<int>(arguments.size()), argv.data());
}

}  // namespace

class ProgramTest : public QObject {
  Q_OBJECT

 private slots:
  void windowIconIsTheInstalledSvg();
  void folderArgumentKeepsItsBytesAndIsMadeAbsolute();
  void helpAndVersionNeedNoDisplay();
  void badUsageExitsTwoWithAHintAndNeedsNoDisplay();
};

// The window drew an icon of its own in code, unlike the launcher's SVG.
void ProgramTest::windowIconIsTheInstalledSvg() {
  QFile installed(QStringLiteral(KEYW_ICON_FILE));
  QVERIFY(installed.open(QIODevice::ReadOnly));
  QFile resource(QStringLiteral(":/keyw.svg"));
  QVERIFY(resource.open(QIODevice::ReadOnly));
  QCOMPARE(resource.readAll(), installed.readAll());

  TForm1 form;
  QSvgRenderer renderer(QStringLiteral(KEYW_ICON_FILE));
  QVERIFY(renderer.isValid());
  for (int size : {16, 24, 32, 48, 64}) {
    // Images of different formats compare as unequal, so the icon is brought to the format that
    // Rendered() uses.
    const QImage shown = form.windowIcon().pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(shown.size(), QSize(size, size));
    QVERIFY2(shown == Rendered(renderer, size), qPrintable(QString::number(size)));
  }
}

void ProgramTest::folderArgumentKeepsItsBytesAndIsMadeAbsolute() {
  // Relative cases are expected below the current directory, so the test passes wherever it is
  // started.
  const std::string here = AbsolutePath(".");
  QCOMPARE(Read({}), std::optional<std::string>());
  struct Case {
    std::vector<std::string> arguments;
    std::string folder;
  } cases[] = {
      {{"/srv/site"}, "/srv/site"},
      {{"/srv/site/"}, "/srv/site"},
      {{"/srv//www/../site"}, "/srv/site"},
      {{"site"}, here + "/site"},
      {{"."}, here},
      {{"/srv/caf\xe9"}, "/srv/caf\xe9"},  // not UTF-8: the bytes stay
      {{"--", "-site"}, here + "/-site"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> folder = Read(c.arguments);
    // The folder is the last argument in each case, also after "--", so it names the case that
    // failed.
    QVERIFY2(folder.has_value(), c.arguments.back().c_str());
    QCOMPARE(*folder, c.folder);
  }
}

void ProgramTest::helpAndVersionNeedNoDisplay() {
  const Finished version = RunKeyw({QStringLiteral("--version")});
  QCOMPARE(version.exit_code, 0);
  QCOMPARE(version.out, QStringLiteral("keyw " KEYW_PROJECT_VERSION "\n"));

  for (const QStringList& arguments : {QStringList{QStringLiteral("--help")}, QStringList{QStringLiteral("-h")},
                                       QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--help")}}) {
    const Finished help = RunKeyw(arguments);
    QCOMPARE(help.exit_code, 0);
    // Qt names the program as it was started: here its full path.
    QVERIFY2(help.out.startsWith(QStringLiteral("Usage: " KEYW_EXECUTABLE " [options] [FOLDER]\n")), qPrintable(help.out));
    QVERIFY(help.out.contains(QStringLiteral("--version")));
  }
}

void ProgramTest::badUsageExitsTwoWithAHintAndNeedsNoDisplay() {
  const QString hint = QStringLiteral("Try 'keyw --help' for more information.\n");
  struct Case {
    QStringList arguments;
    QString error;
  };
  const std::vector<Case> cases = {
      {{"--bogus"}, "keyw: Unknown option 'bogus'.\n"},
      {{"-platform", "offscreen", "--bogus"}, "keyw: Unknown option 'bogus'.\n"},
      {{"--style=fusion", "-x"}, "keyw: Unknown option 'x'.\n"},
      {{"/a", "/b"}, "keyw: more than one FOLDER\n"},
      {{"-platform", "offscreen", "/a", "/b"}, "keyw: more than one FOLDER\n"},
  };
  for (const Case& c : cases) {
    const Finished finished = RunKeyw(c.arguments);
    QCOMPARE(finished.exit_code, 2);
    // The whole error output is compared, so an additional line, such as a complaint about a
    // missing display, fails the test too.
    QCOMPARE(finished.err, c.error + hint);
    QVERIFY(finished.out.isEmpty());
  }
  const Finished all = RunKeyw({QStringLiteral("--help-all")});
  QCOMPARE(all.exit_code, 0);
  QVERIFY2(all.out.contains(QStringLiteral("--version")), qPrintable(all.out));
}

QTEST_MAIN(ProgramTest)
#include "program_test.moc"
