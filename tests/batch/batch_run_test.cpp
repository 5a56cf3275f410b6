// The batch command run in-process: the report and the JSON account byte for byte, the
// listing, failures and their messages, bad usage, and serial and parallel runs agreeing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "batch/batch_main.h"
#include "platform/file_reading.h"
#include "platform/file_replacing.h"
#include "platform/paths.h"
#include "tests/batch/batch_test_support.h"
#include "tests/support/scoped_environment.h"

namespace keyw {
namespace {

using ::testing::HasSubstr;
using ::testing::EndsWith;
using ::testing::StartsWith;

// One file per folder, so that the order of finding does not depend on how the system
// lists a folder.
//   a.htm:               beta 12x, alpha 4x, web 5x, pages 3x
//   sub/b.html:          "caf" + invalid byte 0xE9, 11x, and a one-letter word
//   sub/deeper/c.txt:    no tag, so no text
//   sub/deeper/skip.css: matches no mask
class BatchTree : public ::testing::Test {
 protected:
  // The counts lie on both sides of what each output takes in: pages at 3x reaches no table, web
  // at 5x is in the JSON account's table1 but not in the report line, alpha at 4x is in both, and
  // beta at 12x is also a frequent word. Changing a count here moves words between the expected
  // outputs below.
  void SetUp() override {
    tree_.Write("root/a.htm", "<p>" + Repeat("alpha", 4) + Repeat("beta", 12) + Repeat("web", 5) +
                                  Repeat("pages", 3) + "</p>");
    // The byte 0xE9 with no continuation byte after it is not valid UTF-8, so this page shows how
    // such a byte travels: unchanged into the report, escaped into JSON. The lone x must appear in
    // neither.
    tree_.Write("root/sub/b.html", "<b>" + Repeat("caf\xE9", 11) + "x</b>");
    tree_.Write("root/sub/deeper/c.txt", "no tags here");
    // This file holds a word frequent enough for the report, so taking it in by mistake would add
    // a skip.css line to the outputs.
    tree_.Write("root/sub/deeper/skip.css", "<p>" + Repeat("beta", 12) + "</p>");
  }
  // The unreadable-file test sets this hook and does not clear it itself. Ending the made failure
  // here, which also happens after a failed assertion, keeps it out of the tests that follow in
  // the same process.
  void TearDown() override { testing_hooks::FailOpenForReading("", 0); }

  std::string Root() const { return tree_ / "root"; }

  // Appends the tree's root as the last argument, so `extra` must not end with an option that
  // still waits for its value: that option would take the folder. The vector is taken by value
  // because it is extended here.
  BatchResult Run(std::vector<std::string> extra) {
    extra.push_back(Root());
    return RunBatchCommand(extra);
  }

  // GoogleTest builds a new fixture object for each test, so files written by one test are not
  // seen by another.
  TempFolder tree_;
};

// Per file there is one line with the file's name, without its folder, the separator and the words
// in alphabetical order. Three blank lines follow, then one line of the frequent words: beta (12x)
// and caf with its odd byte (11x) are there, alpha (4x) is not. Lines end in CR LF, also on Linux,
// and a file without words still gets its line.
constexpr std::string_view kExpectedReport =
    "a.htm**=|=**,alpha,beta\r\n"
    "b.html**=|=**,caf\xE9\r\n"
    "c.txt**=|=**\r\n"
    "\r\n\r\n\r\n"
    ",beta,caf\xE9\r\n";

TEST_F(BatchTree, WritesTheReportOfAFreshWindowByteForByte) {
  const BatchResult result = Run({"--output", tree_ / "keyw.txt"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(tree_.Read("keyw.txt"), kExpectedReport);
}

// With "-" the report is the whole of standard output, so a progress line or notice printed there
// would break this comparison.
TEST_F(BatchTree, WritesTheReportToStandardOutput) {
  const BatchResult result = Run({"--output", "-"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, kExpectedReport);
}

TEST_F(BatchTree, WritesTheJsonAccountWithRowsInTableOrderAndInvalidBytesEscaped) {
  const BatchResult result = Run({"--output", tree_ / "keyw.txt", "--json", "-"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::string root = Root();
  EXPECT_EQ(result.out,
            "{\n"
            "  \"files\": [\n"
            "    {\"path\": \"" + root + "/a.htm\",\n"
            "     \"table1\": [{\"count\": 12, \"word\": \"beta\"}, {\"count\": 4, \"word\": \"alpha\"}, "
            "{\"count\": 5, \"word\": \"web\"}],\n"
            "     \"table2\": [{\"count\": 12, \"word\": \"beta\"}],\n"
            "     \"report_line\": \"a.htm**=|=**,alpha,beta\"},\n"
            "    {\"path\": \"" + root + "/sub/b.html\",\n"
            "     \"table1\": [{\"count\": 11, \"word\": \"caf\\uf7e9\"}],\n"
            "     \"table2\": [{\"count\": 11, \"word\": \"caf\\uf7e9\"}],\n"
            "     \"report_line\": \"b.html**=|=**,caf\\uf7e9\"},\n"
            "    {\"path\": \"" + root + "/sub/deeper/c.txt\",\n"
            "     \"table1\": [],\n"
            "     \"table2\": [],\n"
            "     \"report_line\": \"c.txt**=|=**\"}\n"
            "  ],\n"
            "  \"frequent_words\": [\"beta\", \"caf\\uf7e9\"]\n"
            "}\n");
  // Sending the JSON account to standard output leaves the report in its own file, with the same
  // bytes as in a run without --json.
  EXPECT_EQ(tree_.Read("keyw.txt"), kExpectedReport);
}

// A name that ends in a blank, a TAB or a CR names its own file: analysed as found and
// named so in the JSON account, while its report line names it trimmed, as report lines
// do (a CR inside a report line would break it in two).
TEST(BatchNames, NamesEndingInBlanksOrControlBytesAreAnalysedAsFound) {
  // Each round has a tree of its own, so the mask finds exactly one file and the listing can be
  // compared as a whole.
  for (const std::string end : {" ", "\t", "\r"}) {
    TempFolder tree;
    const std::string odd = tree.Write("root/x.htm" + end, "<p>" + Repeat("oddly", 11) + "</p>");
    // The second star in the mask takes in the character that follows ".htm".
    const BatchResult result = RunBatchCommand({"--masks", "*.htm*", "--list", tree / "root"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, odd + "\n");
    const BatchResult run =
        RunBatchCommand({"--masks", "*.htm*", "--output", tree / "keyw.txt", "--json", "-", tree / "root"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("\"count\": 11, \"word\": \"oddly\""));
    // JSON does not allow a raw TAB or CR inside a string, so these two are expected as escapes,
    // while a blank stands as it is.
    const std::string json_end = end == " " ? " " : end == "\t" ? "\\t" : "\\r";
    EXPECT_THAT(run.out, HasSubstr("{\"path\": \"" + (tree / "root/x.htm") + json_end + "\",\n"));
    EXPECT_EQ(tree.Read("keyw.txt"), "x.htm**=|=**,oddly\r\n\r\n\r\n\r\n,oddly\r\n");
  }
}

// The listing gives whole paths that end in LF alone, unlike the report's bare names and CR LF.
// Because skip.css is missing from it, the default masks are seen to apply to --list as well.
TEST_F(BatchTree, ListsFoundPathsInOrderOfFindingAndAnalysesNothing) {
  const BatchResult result = Run({"--list"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, Root() + "/a.htm\n" + Root() + "/sub/b.html\n" + Root() + "/sub/deeper/c.txt\n");
}

// The mask is in capitals and the file's name is not, so this also holds matching to ignoring
// case. Masks given by the user replace the default ones: none of the .htm, .html or .txt files is
// reported.
TEST_F(BatchTree, MasksChooseTheFiles) {
  const BatchResult result = Run({"--masks=*.CSS", "--output", "-"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "skip.css**=|=**,beta\r\n\r\n\r\n\r\n,beta\r\n");
}

// Finding nothing is a success. The ending is the three blank lines plus the line of frequent
// words, here empty, which makes four line ends in a row. The .css file gives the search a folder
// to enter but no name that the default masks match.
TEST_F(BatchTree, AnEmptyFolderGivesTheReportEndingAlone) {
  tree_.Write("empty/sub/none.css", "");
  const BatchResult result = RunBatchCommand({"--output", "-", tree_ / "empty"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "\r\n\r\n\r\n\r\n");
}

// A file that cannot be read ends the run as the window's batch run ends: its message,
// and no report, so the last good report stays whole. The parallel run must name the
// same file, the first failing one in order of finding, although later files fail too.
TEST_F(BatchTree, AnUnreadableFileFailsTheRunAndLeavesThePreviousReportWhole) {
  tree_.Write("keyw.txt", "previous report\r\n");
  const std::string unreadable = Root() + "/sub/b.html";
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    // The hook makes the open fail without touching the file's permissions, which would not stop a
    // test run as root. The file is the second of three, so there is one good file before it and
    // one after it.
    testing_hooks::FailOpenForReading(unreadable, EACCES);
    const BatchResult result = Run({"--jobs", jobs, "--output", tree_ / "keyw.txt", "--json", tree_ / "k.json"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "keyw-batch: Cannot open file \"" + unreadable + "\". Permission denied.\n");
    // Neither output may be touched: the earlier report keeps its bytes and the JSON file is not
    // even created, although a.htm could be read.
    EXPECT_EQ(tree_.Read("keyw.txt"), "previous report\r\n");
    EXPECT_FALSE(tree_.Exists("k.json"));
  }
}

TEST_F(BatchTree, OutputsThatCannotBeWrittenFailTheRun) {
  const std::string missing_folder = tree_ / "no/such/folder/keyw.txt";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // With nullopt there is no limit. The limit of 10 bytes is shorter than the first report line,
    // so the write breaks off in the middle and fails as on a full disk, with ENOSPC.
    std::optional<size_t> write_limit;
    std::string message;
  } cases[] = {
      {"report in a missing folder", {"--output", missing_folder}, std::nullopt,
       "Cannot create file \"" + missing_folder + "\". No such file or directory."},
      {"json in a missing folder", {"--output", tree_ / "keyw.txt", "--json", missing_folder}, std::nullopt,
       "Cannot create file \"" + missing_folder + "\". No such file or directory."},
      {"disk full", {"--output", tree_ / "keyw.txt"}, 10,
       "Cannot write \"" + tree_ / "keyw.txt" + "\": " + SystemErrorText(ENOSPC) + "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case, so that every round starts from a whole earlier report, whatever
    // the round before did to it.
    tree_.Write("keyw.txt", "previous report\r\n");
    testing_hooks::LimitWrittenBytes(c.write_limit);
    const BatchResult result = Run(c.args);
    // Lifted straight after the run and before the checks, so the limit applies to this one run
    // and not to the next case.
    testing_hooks::LimitWrittenBytes(std::nullopt);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "keyw-batch: " + c.message + "\n");
    // In the JSON case the report's own path could be written, yet the old report must stay: one
    // output that cannot be made keeps the other from being replaced.
    EXPECT_EQ(tree_.Read("keyw.txt"), "previous report\r\n");
  }
}

// A blank mask between two others is bad usage, found before the search: the window
// finds it only when a file reaches it, so a run ended after a part of the tree that
// depended on the order of the files. The message is the window's.
TEST_F(BatchTree, ABlankInnerMaskIsBadUsageBeforeTheSearch) {
  // The order matters: the last string is the one that succeeds and so writes keyw.txt. A refused
  // string placed after it would find that file and fail the check that none exists.
  for (const char* masks : {"*.css;;*.htm", "*.htm;;*.txt", "*.htm; ;*.txt"}) {
    SCOPED_TRACE(masks);
    const BatchResult result = Run({"--masks", masks, "--output", tree_ / "keyw.txt"});
    const bool blank = std::string_view(masks).find(";;") != std::string_view::npos;
    if (!blank) {  // " " is a mask that matches no name, as in the window
      EXPECT_EQ(result.exit_code, 0) << result.err;
      continue;
    }
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_THAT(result.err, StartsWith("keyw-batch: Search string cannot be blank.\nUsage: "));
    EXPECT_FALSE(tree_.Exists("keyw.txt"));
  }
  // The masks are checked for a listing too, where no file would be analysed.
  EXPECT_EQ(Run({"--list", "--masks", "*.htm;;*.txt"}).exit_code, 2);
}

TEST_F(BatchTree, ShowsProgressOnATerminalUnlessQuiet) {
  std::vector<std::string> args = {"--output", tree_ / "keyw.txt", Root()};
  const BatchResult shown = RunBatchCommand(args, /*err_is_terminal=*/true);
  EXPECT_EQ(shown.exit_code, 0);
  // Each update goes back to the start of the line, erases it and writes the count done over the
  // total, so the last one for this tree of three files reads 3/3.
  EXPECT_THAT(shown.err, HasSubstr("\r\x1b[K3/3 "));
  EXPECT_THAT(shown.err, ::testing::EndsWith("\r\x1b[K"));  // the line is cleared at the end

  args.insert(args.begin(), "--quiet");
  EXPECT_EQ(RunBatchCommand(args, true).err, "");
  // Without a terminal the progress is left out even when --quiet is not given, so a log file gets
  // no control sequences.
  EXPECT_EQ(RunBatchCommand({"--output", tree_ / "keyw.txt", Root()}, false).err, "");
}

// The messages are compared whole: a bad folder exits with 2 like a bad option, but without the
// usage text that follows a bad option.
TEST_F(BatchTree, AFolderThatIsNotThereIsAUsageError) {
  const BatchResult missing = RunBatchCommand({"--output", tree_ / "keyw.txt", tree_ / "nothere"});
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_EQ(missing.err, "keyw-batch: no such folder: " + (tree_ / "nothere") + "\n");
  const BatchResult file = RunBatchCommand({"--output", tree_ / "keyw.txt", Root() + "/a.htm"});
  EXPECT_EQ(file.exit_code, 2);
  EXPECT_EQ(file.err, "keyw-batch: not a folder: " + Root() + "/a.htm\n");
  EXPECT_FALSE(tree_.Exists("keyw.txt"));
}

// --output and --json naming one file wrote the one over the other without a word.
TEST_F(BatchTree, TwoOutputsThatNameOneFileAreRefused) {
  tree_.Write("keyw.txt", "previous report\r\n");
  // The link's target is relative and so is resolved from the folder that holds the link, which
  // makes it lead to this tree's keyw.txt.
  ASSERT_EQ(::symlink("keyw.txt", (tree_ / "link.txt").c_str()), 0);
  // The three spellings are the same path, the path with "./" in it, and a symbolic link.
  // Comparing the strings would catch only the first. The message repeats the spelling given to
  // the later option.
  for (const std::string& json : {tree_ / "keyw.txt", tree_ / "./keyw.txt", tree_ / "link.txt"}) {
    SCOPED_TRACE(json);
    const BatchResult result = Run({"--output", tree_ / "keyw.txt", "--json", json});
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.err, "keyw-batch: --output and --json name the same file: " + json + "\n");
  }
  EXPECT_EQ(tree_.Read("keyw.txt"), "previous report\r\n");
}

// Every output counts, the corpus list, the keyword rows, the page and the report's
// default file too: any two naming one file are refused before anything is read.
TEST_F(BatchTree, AnyTwoOutputsThatNameOneFileAreRefused) {
  tree_.Write("keyw.txt", "previous report\r\n");
  ASSERT_EQ(::symlink("keyw.txt", (tree_ / "link.txt").c_str()), 0);
  const std::string report = tree_ / "keyw.txt";
  const std::string other = tree_ / "other.tsv";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The cases pair different outputs, and in the third the clashing two have an unrelated --corpus
  // between them, so comparing neighbours would not be enough. In the second the report goes to
  // standard output and takes no part in the clash.
  const Case cases[] = {
      {{"--output", report, "--corpus", tree_ / "./keyw.txt"},
       "--output and --corpus name the same file: " + (tree_ / "./keyw.txt")},
      {{"--output", "-", "--json", other, "--html", other}, "--json and --html name the same file: " + other},
      {{"--output", report, "--corpus", other, "--tsv", tree_ / "link.txt"},
       "--output and --tsv name the same file: " + (tree_ / "link.txt")},
      {{"--tsv", tree_ / "link.txt"}, "the report and --tsv name the same file: " + (tree_ / "link.txt")},
  };
  // Needed by the last case, which gives no --output: the report then goes to keyw.txt in HOME,
  // which is where the link leads. The message says "the report" there, since no option named that
  // file.
  const ScopedEnvironment home("HOME", tree_.path());  // the report's default file is keyw.txt here
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const BatchResult result = Run(c.args);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.err, "keyw-batch: " + c.message + "\n");
  }
  EXPECT_EQ(tree_.Read("keyw.txt"), "previous report\r\n");
  EXPECT_FALSE(tree_.Exists("other.tsv"));
}

// Many files in many folders, so that the threads finish out of order.
TEST(BatchParallel, ParallelRunsGiveExactlyTheSerialOutput) {
  TempFolder tree;
  // The words include a pair that differs only in case, a word outside ASCII and one with an
  // invalid byte, so that merging the threads' results is tried on more than plain words.
  const char* words[] = {"alpha", "Beta", "beta", "gamma", "дельта", "eps", "zeta\xFF", "omega"};
  for (int i = 0; i < 60; ++i) {
    std::string text = "<html><p>";
    // The counts run from 0 to 16 and shift from file to file, so words fall in and out of the
    // tables. For i = 0 and w = 3 the word is gamma, repeated (0 + 15) % 17 = 15 times; for i = 1
    // and w = 2 the count is 17 % 17 = 0 and the word is left out.
    for (int w = 0; w < 8; ++w) text += Repeat(words[(i + w) % 8], (i * 7 + w * 5) % 17);
    text += "</p><div>" + Repeat("file" + std::to_string(i % 5), i % 13) + "</div></html>";
    // The remainders by 4 and by 3 together give 12 folders, and 60 files put 5 in each.
    tree.Write("t/" + std::to_string(i % 4) + "/" + std::to_string(i % 3) + "/p" + std::to_string(i) + ".html", text);
  }
  // The run with one job is the yardstick. Its report goes to a file and its JSON to standard
  // output, so both can be compared with each parallel run.
  const BatchResult serial =
      RunBatchCommand({"--jobs", "1", "--output", tree / "serial.txt", "--json", "-", tree / "t"});
  ASSERT_EQ(serial.exit_code, 0) << serial.err;
  // Without this check, a tree whose tables came out empty would let the comparisons below pass
  // while proving little.
  ASSERT_THAT(serial.out, HasSubstr("\"table2\": [{"));  // the tree has frequent words
  for (const char* jobs : {"2", "4", "7"}) {
    SCOPED_TRACE(jobs);
    const BatchResult parallel =
        RunBatchCommand({"--jobs", jobs, "--output", tree / "parallel.txt", "--json", "-", tree / "t"});
    ASSERT_EQ(parallel.exit_code, 0) << parallel.err;
    EXPECT_EQ(parallel.out, serial.out);
    EXPECT_EQ(tree.Read("parallel.txt"), tree.Read("serial.txt"));
  }
}

// An empty value ("--output=") and a missing one ("--masks" at the end) get different messages. A
// number must fill its whole value, so "2x" is refused and not read as 2.
TEST(BatchCommandLine, BadUsageExitsWithTwoAndAShortUsage) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "missing FOLDER"},
      {{"a", "b"}, "extra argument: b"},
      {{"--frobnicate", "a"}, "unknown option: --frobnicate"},
      {{"-x", "a"}, "unknown option: -x"},
      {{"a", "--masks"}, "option --masks needs a value"},
      {{"a", "--output="}, "option --output needs a file name"},
      {{"--jobs", "0", "a"}, "option --jobs needs a number from 1 to 1024"},
      {{"--jobs", "2x", "a"}, "option --jobs needs a number from 1 to 1024"},
      {{"--list", "--json", "j", "a"}, "--list cannot be combined with --json"},
      {{"--list", "--corpus", "c", "a"}, "--list cannot be combined with --corpus"},
      {{"--output", "-", "--json", "-", "a"}, "--output and --json cannot both be standard output"},
      {{"--output", "o", "--corpus", "-", "--html=-", "a"}, "--corpus and --html cannot both be standard output"},
      {{"a", "--tsv="}, "option --tsv needs a file name"},
      {{"--list=yes", "a"}, "option --list takes no value"},
      {{"--quiet=1", "a"}, "option --quiet takes no value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const BatchResult result = RunBatchCommand(c.args);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "");
    // Only the start is compared, so the usage text can grow without changing this test. Standard
    // output stays empty, so a script that reads it never takes an error for a result.
    EXPECT_THAT(result.err, StartsWith("keyw-batch: " + c.message + "\nUsage: keyw-batch "));
  }
}

// The parser is called directly here, so "dir" need not exist: whether the folder is there is
// found out later, by the run.
TEST(BatchCommandLine, ReadsOptionsInEitherFormAndOnBothSidesOfFolder) {
  const CommandLine line =
      ParseCommandLine({"--masks=*.txt", "dir", "--output", "r.txt", "--json=-", "--jobs", "3", "--quiet"});
  ASSERT_EQ(line.action, CommandLine::Action::kRun) << line.error;
  EXPECT_EQ(line.options.folder, "dir");
  EXPECT_EQ(line.options.masks, "*.txt");
  EXPECT_EQ(line.options.output, "r.txt");
  EXPECT_EQ(line.options.json, "-");
  EXPECT_EQ(line.options.jobs, 3u);
  EXPECT_TRUE(line.options.quiet);
  EXPECT_FALSE(line.options.list);

  const CommandLine defaults = ParseCommandLine({"dir"});
  EXPECT_EQ(defaults.options.masks, "*.htm;*html;*.txt");
  // Nullopt keeps "not given" apart from a name, so that the run can choose the default file in
  // the home folder.
  EXPECT_EQ(defaults.options.output, std::nullopt);
  // Zero stands for "not given" and cannot come from the user, since --jobs 0 is refused.
  EXPECT_EQ(defaults.options.jobs, 0u);

  // "--" lets a folder's name begin with "-"; an empty --masks is allowed (every file).
  const CommandLine dashed = ParseCommandLine({"--masks", "", "--", "-dir"});
  ASSERT_EQ(dashed.action, CommandLine::Action::kRun) << dashed.error;
  EXPECT_EQ(dashed.options.folder, "-dir");
  EXPECT_EQ(dashed.options.masks, "");

  // Arguments are judged from left to right and the first that settles the matter wins: an unknown
  // option before --help is an error, one after it is not looked at.
  EXPECT_EQ(ParseCommandLine({"--bogus", "--help"}).action, CommandLine::Action::kUsageError);
  EXPECT_EQ(ParseCommandLine({"dir", "--help", "--bogus"}).action, CommandLine::Action::kHelp);
}

// An option that needs a value takes the next argument even when it looks like an option, so
// "--output --json dir" names a file "--json". In "--masks=a=b" only the first "=" separates, and
// the value is "a=b".
TEST(BatchCommandLine, TakesUnambiguousAbbreviationsAndBothValueForms) {
  struct Case {
    std::vector<std::string_view> args;
    std::optional<std::string> output, json;
    std::string masks;
    unsigned jobs;
    bool keep_going, quiet;
  } cases[] = {
      {{"--out", "r.txt", "dir"}, "r.txt", std::nullopt, "*.htm;*html;*.txt", 0, false, false},
      {{"dir", "--out=r.txt"}, "r.txt", std::nullopt, "*.htm;*html;*.txt", 0, false, false},
      {{"--mas=*.txt", "--kee", "dir", "--q"}, std::nullopt, std::nullopt, "*.txt", 0, true, true},
      {{"--js", "-", "--jo=3", "dir"}, std::nullopt, "-", "*.htm;*html;*.txt", 3, false, false},
      {{"--output", "--json", "dir"}, "--json", std::nullopt, "*.htm;*html;*.txt", 0, false, false},
      {{"--masks=a=b", "dir"}, std::nullopt, std::nullopt, "a=b", 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CommandLine line = ParseCommandLine(c.args);
    ASSERT_EQ(line.action, CommandLine::Action::kRun) << line.error;
    EXPECT_EQ(line.options.folder, "dir");
    EXPECT_EQ(line.options.output, c.output);
    EXPECT_EQ(line.options.json, c.json);
    EXPECT_EQ(line.options.masks, c.masks);
    EXPECT_EQ(line.options.jobs, c.jobs);
    EXPECT_EQ(line.options.keep_going, c.keep_going);
    EXPECT_EQ(line.options.quiet, c.quiet);
  }

  // In a merge the arguments that are not options are the parts. They may stand on either side of
  // the options and keep their order.
  const CommandLine merge = ParseCommandLine({"merge", "a.part", "--q", "--ou", "o.txt", "b.part"});
  ASSERT_EQ(merge.action, CommandLine::Action::kMerge) << merge.error;
  EXPECT_EQ(merge.options.parts, (std::vector<std::string>{"a.part", "b.part"}));
  EXPECT_EQ(merge.options.output, "o.txt");
  EXPECT_TRUE(merge.options.quiet);
}

// getopt_long keeps its place between calls; a command line that stopped inside a
// cluster of short options must not leak into the next one.
TEST(BatchCommandLine, EachCommandLineIsReadFromItsStart) {
  // Help is settled at "h" while "0" is still unread in the same argument. If that place were
  // kept, the next call could begin with the leftover "0" and switch on null_separated, which is
  // why that field is checked below.
  EXPECT_EQ(ParseCommandLine({"-h0"}).action, CommandLine::Action::kHelp);
  const CommandLine next = ParseCommandLine({"--list", "dir"});
  ASSERT_EQ(next.action, CommandLine::Action::kRun) << next.error;
  EXPECT_EQ(next.options.folder, "dir");
  EXPECT_FALSE(next.options.null_separated);
  EXPECT_EQ(ParseCommandLine({"a", "b"}).error, "extra argument: b");
}

// Messages give the full name of an abbreviated option once it is known: "--so=1" is reported as
// --sort. "--ke" fits both --keep-going and --keyness and is refused, while one letter more,
// "--kee", is enough. In the cluster "-0x" the "0" is accepted and only "x" is named.
TEST(BatchCommandLine, WordsWhatGetoptRefusesInOneLineOfItsOwn) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--j", "x", "dir"}, "option '--j' is ambiguous; possibilities: '--json' '--jobs'"},
      {{"dir", "--h=1"}, "option '--h' is ambiguous; possibilities: '--html' '--help'"},
      {{"dir", "--outp"}, "option --output needs a value"},
      {{"dir", "--jobs"}, "option --jobs needs a value"},
      {{"--frob=1", "dir"}, "unknown option: --frob"},
      {{"-0x", "dir"}, "unknown option: -x"},
      {{"--so=1", "dir"}, "option --sort takes no value"},
      {{"--help=x"}, "option --help takes no value"},
      {{"--jo=0", "dir"}, "option --jobs needs a number from 1 to 1024"},
      {{"--fi=", "dir"}, "option --files-from needs a file name"},
      {{"merge", "--kee", "p"}, "merge takes no option --keep-going"},
      {{"--ke", "dir"}, "option '--ke' is ambiguous; possibilities: '--keep-going' '--keyness'"},
      {{"merge", "p", "-0"}, "merge takes no option -0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const BatchResult result = RunBatchCommand(c.args);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err, StartsWith("keyw-batch: " + c.message + "\nUsage: keyw-batch "));
    // The hint must be the last thing printed, so the text is checked at both ends and the usage
    // lines between them are left open.
    EXPECT_THAT(result.err, EndsWith("Try 'keyw-batch --help' for more information.\n"));
  }
}

}  // namespace
}  // namespace keyw
