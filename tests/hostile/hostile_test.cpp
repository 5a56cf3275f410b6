// Hostile trees and pages: special files matched by the masks, a file too large to
// read, a tree deeper than a path can name, odd file names, a page whose fragments
// overlap without end, and reports that cannot be written. Each must end in a clear
// message or a correct result, never a hang, a crash or a lost report.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <fcntl.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/file_analysis.h"
#include "analysis/line_list.h"
#include "analysis/tag_text_parser.h"
#include "batch/batch_main.h"
#include "hostile_tree.h"
#include "platform/code_page.h"
#include "platform/collation.h"
#include "platform/failure.h"
#include "platform/file_reading.h"
#include "platform/paths.h"
#include "search/file_search.h"
#include "search/masks.h"
#include "tests/support/unprivileged_child.h"

namespace keyw {
namespace {

using hostile::HostileTree;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct BatchResult {
  int exit_code = -1;
  std::string out, err;
};

BatchResult Batch(std::vector<std::string> args) {
  std::ostringstream out, err;
  const std::vector<std::string_view> views(args.begin(), args.end());
  BatchResult result;
  result.exit_code = BatchMain(views, {out, err, false});
  result.out = out.str();
  result.err = err.str();
  return result;
}

std::vector<std::string> Search(const std::string& root, std::string_view masks,
                                std::vector<std::pair<FolderError, int>>* errors = nullptr) {
  FileSearch search;
  search.SetRootDirectory(root);
  search.SetFileMasks(SplitMasks(masks));
  std::vector<std::string> found;
  search.OnFindFile = [&](std::string_view path) { found.emplace_back(path); };
  search.OnFolderError = [&](std::string_view, FolderError error, int system_error) {
    if (errors) errors->emplace_back(error, system_error);
  };
  search.Search();
  return found;
}

std::string Words(int count, std::string_view word) {
  std::string text;
  for (int i = 0; i < count; ++i) text.append(word).append(" ");
  return text;
}

std::string FailureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "";
}

// Binds a Unix socket at path (kept open until the returned descriptor is closed).
int BindSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (fd < 0 || path.size() >= sizeof address.sun_path) return -1;
  path.copy(address.sun_path, path.size());
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A pipe with no writer, a socket and devices, all with names the masks match: the
// search lists them like files, and analysing them neither blocks nor fails; they give
// no fragment, so their report lines are the name and the separator alone.
TEST(HostileSpecialFiles, PipesSocketsAndDevicesAreListedAndAnalysedAsEmpty) {
  HostileTree tree;
  tree.Write("page.htm", "<p>" + Words(4, "word") + "</p>");
  ASSERT_EQ(::mkfifo((tree / "pipe.htm").c_str(), 0600), 0);
  const int socket_fd = BindSocket(tree / "socket.htm");
  ASSERT_GE(socket_fd, 0);
  ASSERT_EQ(::symlink("/dev/null", (tree / "null.htm").c_str()), 0);
  std::vector<std::string> special = {"pipe.htm", "socket.htm", "null.htm"};
  if (::mknod((tree / "zero.htm").c_str(), S_IFCHR | 0600, ::makedev(1, 5)) == 0) special.push_back("zero.htm");

  const std::vector<std::string> found = Search(tree.path(), "*.htm");
  EXPECT_EQ(found.size(), special.size() + 1);

  const auto utf8 = CodePage::ForName("UTF-8");
  const Collator collator("", *utf8);
  for (const std::string& name : special) {
    SCOPED_TRACE(name);
    EXPECT_THAT(found, ::testing::Contains(tree / name));
    const FileAnalysis analysis = AnalyseFile(tree / name, tree / name, *utf8, collator);
    EXPECT_EQ(analysis.fragment_count, 0);
    EXPECT_EQ(analysis.report_line, name + "**=|=**");
    // The window's parser: the scan and the scan of the file it is pointed at.
    TagTextParser parser;
    LineList rule;
    for (const std::string_view line : kProgramParserRule) rule.Append(line);
    parser.SetParser(rule);
    int fragments = 0;
    parser.SetOnKeyFound([&](std::string_view, std::string_view, std::string_view) { ++fragments; });
    parser.SetFileName(tree / name);
    parser.ScanCurrentFile();
    EXPECT_EQ(fragments, 0);
  }

  const BatchResult result = Batch({"--masks", "*.htm", "--jobs", "2", "--output", tree / "report.txt", tree.path()});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  const std::string report = tree.Read("report.txt");
  EXPECT_NE(report.find("page.htm**=|=**,word\r\n"), std::string::npos) << report;
  for (const std::string& name : special) EXPECT_NE(report.find(name + "**=|=**\r\n"), std::string::npos) << name;
  ::close(socket_fd);
}

// A 2 GB file (sparse, so it costs no disk) is more than is read: reading it whole and
// making its texts would take several times that in memory. It fails as a file that
// cannot be opened fails, and a batch run ends with that message and keeps the last
// report.
TEST(HostileLargeFile, ATwoGigabyteFileFailsWithFileTooLargeAndKeepsTheReport) {
  HostileTree tree;
  tree.Write("site/a.htm", "<p>" + Words(4, "word") + "</p>");
  const std::string big = tree.Write("site/big.htm", "<p>start</p>");
  ASSERT_EQ(::truncate(big.c_str(), 2ll << 30), 0);
  tree.Write("report.txt", "previous report\r\n");
  const std::string message = "Cannot open file \"" + big + "\". File too large";

  const auto utf8 = CodePage::ForName("UTF-8");
  const Collator collator("", *utf8);
  EXPECT_EQ(FailureOf([&] { AnalyseFile(big, big, *utf8, collator); }), message);
  EXPECT_EQ(FailureOf([&] { LineList list; list.LoadFromFile(big); }), message);
  TagTextParser parser;
  EXPECT_EQ(FailureOf([&] { parser.ScanFile(big); }), message);

  const BatchResult result = Batch({"--output", tree / "report.txt", tree / "site"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "keyw-batch: " + message + ".\n");
  EXPECT_EQ(tree.Read("report.txt"), "previous report\r\n");
}

// 3,000 folders deep: the search keeps its own stack, so depth costs no recursion;
// folders whose path is longer than the system can name are passed over in silence,
// and a found path beyond PATH_MAX is listed and then analysed as no file.
TEST(HostileDeepTree, ThreeThousandFoldersDeepAndPathsBeyondPathMax) {
  HostileTree tree;
  const int kDepth = 3000;
  // Folder paths are the tree's path plus "/d" per level: the last level whose folder
  // path the system can still open.
  const int reachable = static_cast<int>((PATH_MAX - 2 - tree.path().size()) / 2);
  ASSERT_LT(reachable, kDepth);
  const std::string long_name = std::string(250, 'n') + ".htm";  // found path beyond PATH_MAX
  tree.MakeChain(kDepth, [&](int level, int fd) {
    if (level == 5 || level == reachable - 10 || level == kDepth) hostile::WriteAt(fd, "page.htm", "<p>deep deep deep deep</p>");
    if (level == reachable - 1) hostile::WriteAt(fd, long_name.c_str(), "<p>deep deep deep deep</p>");
  });
  auto folder_path = [&](int level) {
    std::string path = tree.path() + "/";
    for (int i = 0; i < level; ++i) path += "d/";
    return path;
  };

  std::vector<std::pair<FolderError, int>> errors;
  const std::vector<std::string> found = Search(tree.path(), "*.htm", &errors);
  EXPECT_THAT(found, ElementsAre(folder_path(5) + "page.htm", folder_path(reachable - 10) + "page.htm",
                                 folder_path(reachable - 1) + long_name));
  ASSERT_EQ(errors.size(), 1u);  // the first folder too long to open; nothing below it is seen
  EXPECT_EQ(errors[0], std::make_pair(FolderError::kOpenFailed, ENAMETOOLONG));

  // Both are input left out, and named.
  const BatchResult result = Batch({"--masks", "*.htm", "--output", tree / "report.txt", tree.path()});
  EXPECT_EQ(result.exit_code, kBatchInputLeftOut) << result.err;
  EXPECT_EQ(result.err, "keyw-batch: cannot enter folder \"" + folder_path(reachable) + "d\": " +
                            SystemErrorText(ENAMETOOLONG) + "\n"
                            "keyw-batch: cannot read page \"" + folder_path(reachable - 1) + long_name + "\": " +
                            SystemErrorText(ENAMETOOLONG) + "\n");
  EXPECT_EQ(tree.Read("report.txt"),
            "page.htm**=|=**,deep\r\npage.htm**=|=**,deep\r\n" + long_name + "**=|=**\r\n\r\n\r\n\r\n\r\n");
}

// Names are bytes: line breaks, bytes that are not UTF-8 and the longest name a folder
// holds are listed and analysed, and the report line names them byte for byte.
TEST(HostileNames, LineBreaksInvalidBytesAndLongestNames) {
  HostileTree tree;
  const std::vector<std::string> names = {"line\nbreak.htm", "carriage\rreturn.htm", "\xff\xfe\xc3(.htm",
                                          std::string(251, 'x') + ".htm"};
  ASSERT_EQ(names[3].size(), 255u);
  for (const std::string& name : names) tree.Write("site/" + name, "<p>" + Words(12, "word") + "</p>");

  std::vector<std::string> found = Search(tree / "site", "*.HTM");
  std::sort(found.begin(), found.end());
  std::vector<std::string> expected;
  for (const std::string& name : names) expected.push_back(tree / ("site/" + name));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);

  const BatchResult result = Batch({"--jobs", "1", "--output", tree / "report.txt", tree / "site"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  const std::string report = tree.Read("report.txt");
  for (const std::string& name : names) {
    EXPECT_NE(report.find(name + "**=|=**,word\r\n"), std::string::npos) << name;
  }
  EXPECT_TRUE(report.ends_with("\r\n\r\n\r\n\r\n,word,word,word,word\r\n")) << report;
}

// A page of many ">" before one "<" gives fragments whose lengths add up with the square
// of its size: the stretch is counted whole, exactly, and the run goes on.
TEST(HostileOverlap, APageFullOfGreaterThanSignsIsCountedExactly) {
  HostileTree tree;
  tree.Write("site/a.htm", "<p>" + Words(4, "word") + "</p>");
  std::string quoted;
  for (int i = 0; i < 20000; ++i) quoted += "> word\n";
  const std::string page = tree.Write("site/gt.htm", quoted + "<");

  const auto utf8 = CodePage::ForName("UTF-8");
  const Collator collator("", *utf8);
  const FileAnalysis analysis = AnalyseFile(page, page, *utf8, collator);
  EXPECT_EQ(analysis.fragment_count, 20000);
  EXPECT_EQ(analysis.word_count, 20000LL * 20001 / 2);

  const BatchResult result = Batch({"--output", tree / "report.txt", "--sort", tree / "site"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(tree.Read("report.txt"), "a.htm**=|=**,word\r\ngt.htm**=|=**,word\r\n\r\n\r\n\r\n,word\r\n");
}

// A report path that names a folder, or lies below a file, cannot be created; the
// temporary file beside it is gone again and the folder untouched.
TEST(HostileReport, AReportPathThatIsAFolderOrBelowAFileFailsAndLeavesNothing) {
  HostileTree tree;
  tree.Write("site/a.htm", "<p>" + Words(4, "word") + "</p>");
  tree.Write("folder/keep.txt", "kept");
  tree.Write("file", "a file");
  struct Case {
    std::string output;
    int error;
  } cases[] = {{tree / "folder", EISDIR}, {tree / "file/keyw.txt", ENOTDIR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const BatchResult result = Batch({"--output", c.output, tree / "site"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "keyw-batch: " + CannotCreateMessage(c.output, c.error) + ".\n");
  }
  EXPECT_EQ(tree.Read("folder/keep.txt"), "kept");
  EXPECT_EQ(tree.Read("file"), "a file");
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(tree.path())) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_THAT(left, ElementsAre("file", "folder", "site"));
}

// A report path that names a device or a pipe, as "--output /dev/null" does, gets the
// report written into it. Renaming a new file over it replaced the device node itself
// with a plain file (for a root user, /dev/null), and a pipe's reader got nothing.
TEST(HostileReport, AReportToADeviceOrPipeIsWrittenIntoItNotRenamedOverIt) {
  HostileTree tree;
  tree.Write("site/a.htm", "<p>" + Words(4, "word") + "</p>");
  const std::string report = "a.htm**=|=**,word\r\n\r\n\r\n\r\n\r\n";

  const std::string device = tree / "null";
  if (::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) {  // the null device, if allowed here
    const BatchResult result = Batch({"--output", device, tree / "site"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    struct stat st;
    ASSERT_EQ(::stat(device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }

  const std::string pipe = tree / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(Batch({"--output", pipe, tree / "site"}).err,
            "keyw-batch: " + CannotCreateMessage(pipe, ENXIO) + ".\n");  // no reader: no wait
  // A reader that opens without waiting for a writer is there before the run starts.
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const BatchResult result = Batch({"--output", pipe, tree / "site"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // The run has written everything and closed the pipe: what is there ends at its end.
  std::string received;
  char buffer[4096];
  for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<size_t>(n));
  ::close(reader);
  EXPECT_EQ(received, report);
  struct stat st;
  ASSERT_EQ(::stat(pipe.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Input the window passes over in silence, as designed, was passed over by keyw-batch
// as success too (exit 0, nothing on standard error). Each case is now named with the
// system's reason and the run ends with exit status 3; the report stays the window's.
// Run as "nobody" when the tests run as root, whom no permission stops.
TEST(HostileLostInput, EveryFolderAndPageLeftOutIsNamedAndTheRunExitsWithThree) {
  HostileTree tree;
  ASSERT_EQ(::chmod(tree.path().c_str(), 0755), 0);
  tree.Write("site/a.htm", "<p>" + Words(4, "word") + "</p>");
  tree.Write("site/locked/l.htm", "<p>" + Words(4, "lost") + "</p>");         // mode 000
  tree.Write("site/noexec/n.htm", "<p>" + Words(4, "hidden") + "</p>");       // mode 744: listable,
  tree.Write("site/noexec/sub/s.htm", "<p>" + Words(4, "hidden") + "</p>");   // not searchable
  ASSERT_EQ(::symlink("missing.htm", (tree / "site/gone.htm").c_str()), 0);  // a page gone
  ASSERT_EQ(::chmod((tree / "site/locked").c_str(), 0), 0);
  ASSERT_EQ(::chmod((tree / "site/noexec").c_str(), 0744), 0);
  std::filesystem::create_directory(tree / "out");
  ASSERT_EQ(::chmod((tree / "out").c_str(), 0777), 0);

  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    const ChildResult child = RunUnprivileged([&](std::string& err) {
      const BatchResult result = Batch({"--jobs", jobs, "--output", tree / "out/report.txt", tree / "site"});
      err = result.err;
      return result.exit_code;
    });
    EXPECT_EQ(child.exit_code, kBatchInputLeftOut) << child.text;
    const std::string denied = SystemErrorText(EACCES);
    EXPECT_EQ(Lines(child.text),
              Lines("keyw-batch: cannot enter folder \"" + tree / "site/locked" + "\": " + denied + "\n" +
                    "keyw-batch: cannot enter folder \"" + tree / "site/noexec/sub" + "\": " + denied + "\n" +
                    "keyw-batch: cannot read page \"" + tree / "site/noexec/n.htm" + "\": " + denied + "\n" +
                    "keyw-batch: cannot read page \"" + tree / "site/gone.htm" + "\": " + SystemErrorText(ENOENT) + "\n"));
    // The window's report: the pages it could not read give their name alone.
    EXPECT_EQ(Lines(tree.Read("out/report.txt")),
              Lines("a.htm**=|=**,word\r\ngone.htm**=|=**\r\nn.htm**=|=**\r\n\r\n\r\n\r\n\r\n"));
  }

  // --list names the folders too.
  const ChildResult listed = RunUnprivileged([&](std::string& err) {
    const BatchResult result = Batch({"--list", tree / "site"});
    err = result.err;
    return result.exit_code;
  });
  EXPECT_EQ(listed.exit_code, kBatchInputLeftOut);
  EXPECT_EQ(Lines(listed.text).size(), 2u) << listed.text;

  // A FOLDER behind a folder without search permission is no "no such folder".
  const ChildResult behind = RunUnprivileged([&](std::string& err) {
    const BatchResult result = Batch({"--list", tree / "site/noexec/sub"});
    err = result.err;
    return result.exit_code;
  });
  EXPECT_EQ(behind.exit_code, kBatchUsage);
  EXPECT_EQ(behind.text, "keyw-batch: cannot enter folder \"" + tree / "site/noexec/sub" + "\": " +
                             SystemErrorText(EACCES) + "\n");
  ::chmod((tree / "site/locked").c_str(), 0755);
  ::chmod((tree / "site/noexec").c_str(), 0755);
}

// A page that turns into a folder between the search and the analysis gives no words,
// and the analysis says why.
TEST(HostileLostInput, APageThatIsAFolderByNowIsNoFileWithItsReason) {
  HostileTree tree;
  tree.Write("site/page.htm/inside.txt", "now a folder");
  const auto utf8 = CodePage::ForName("UTF-8");
  const Collator collator("", *utf8);
  const FileAnalysis analysis = AnalyseFile(tree / "site/page.htm", tree / "site/page.htm", *utf8, collator);
  EXPECT_TRUE(analysis.no_file);
  EXPECT_EQ(analysis.no_file_reason, EISDIR);
  EXPECT_EQ(analysis.report_line, "page.htm**=|=**");
}

// A file that fails while it is read, as /proc/self/mem does at its start, names the
// file and the reason; the window's text for it is "Stream read error".
TEST(HostileMessages, AReadErrorNamesTheFileAndTheReason) {
  if (!std::filesystem::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc here";
  HostileTree tree;
  ASSERT_EQ(::symlink("/proc/self/mem", (tree / "mem.htm").c_str()), 0);
  EXPECT_EQ(FailureOf([&] { ReadRegularFile(tree / "mem.htm"); }), "Stream read error");
  const BatchResult result = Batch({"--output", tree / "report.txt", tree.path()});
  EXPECT_EQ(result.exit_code, kBatchFailed);
  EXPECT_EQ(result.err, "keyw-batch: Cannot read \"" + tree / "mem.htm" + "\": " + SystemErrorText(EIO) + ".\n");
}

// A file name that cannot be read, carrying an escape sequence that sets the terminal's
// title and one that clears it: on a terminal the message shows them escaped; into a
// file or a pipe, byte for byte.
TEST(HostileMessages, ControlSequencesInNamesDoNotReachATerminal) {
  HostileTree tree;
  const std::string name = "\x1b]0;TITLE\x07\x1b[2J evil\xc2\x9b\xe2\x80\xae.htm";
  const std::string page = tree.Write("site/" + name, "<p>x</p>");
  testing_hooks::FailOpenForReading(page, EACCES);
  std::vector<std::string> args = {"--quiet", "--output", tree / "report.txt", tree / "site"};
  std::ostringstream out, err;
  const std::vector<std::string_view> views(args.begin(), args.end());
  EXPECT_EQ(BatchMain(views, {out, err, true}), kBatchFailed);
  EXPECT_EQ(err.str(), "keyw-batch: Cannot open file \"" + tree / "site/" +
                           "\\x1b]0;TITLE\\x07\\x1b[2J evil\\u009b\\u202e.htm\". " + SystemErrorText(EACCES) + ".\n");
  const BatchResult piped = Batch({"--output", tree / "report.txt", tree / "site"});
  EXPECT_EQ(piped.err, "keyw-batch: " + CannotOpenMessage(page, EACCES) + ".\n");
  testing_hooks::FailOpenForReading("", 0);
}

}  // namespace
}  // namespace keyw
