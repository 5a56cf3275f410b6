// The corpus outputs of whole runs: the corpus list, the keyword rows and the report page
// of a small tree byte for byte where it matters, the totals of a tree of twenty pages
// counted by hand and the same outputs for any number of jobs, --sort and --keep-going.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <map>
#include <sstream>

#include "batch/batch_main.h"
#include "platform/file_reading.h"
#include "platform/paths.h"
#include "tests/batch/batch_test_support.h"

namespace keyw {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

std::vector<std::vector<std::string>> TsvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
      fields.push_back(line.substr(start, tab - start));
    }
    fields.push_back(line.substr(start));
    rows.push_back(std::move(fields));
  }
  return rows;
}

long long Number(const std::string& text) {
  long long value = -1;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// One file per folder, so that the order of finding is fixed.
//   a.htm:       data 12x, Data 1x, tool 4x, "x\ty" 5x, "\twide" 11x (a word that begins
//                with a tab), back\slash 4x
//   sub/b.html:  data 3x, tool 11x
class CorpusTree : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.Write("root/a.htm", "<p>" + Repeat("data", 12) + "Data " + Repeat("tool", 4) + Repeat("x\ty", 5) +
                                  Repeat("\twide", 11) + Repeat("back\\slash", 4) + "</p>");
    tree_.Write("root/sub/b.html", "<b>" + Repeat("data", 3) + Repeat("tool", 11) + "</b>");
  }
  void TearDown() override { testing_hooks::FailOpenForReading("", 0); }

  std::string Root() const { return tree_ / "root"; }

  TempFolder tree_;
};

TEST_F(CorpusTree, CorpusListHasEveryWordAsCountedWithTotalsAndFiles) {
  const BatchResult result = RunBatchCommand({"--output", tree_ / "keyw.txt", "--corpus", "-", Root()});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out,
            "word\tcount\tfiles\n"
            "data\t15\t2\n"
            "tool\t15\t2\n"
            "\\twide\t11\t1\n"
            "x\\ty\t5\t1\n"
            "back\\\\slash\t4\t1\n"
            "Data\t1\t1\n");
}

TEST_F(CorpusTree, KeywordRowsFollowTheFilesWithCountsDescendingAndTheFrequentMark) {
  const BatchResult result = RunBatchCommand({"--output", tree_ / "keyw.txt", "--tsv", "-", Root()});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::string a = Root() + "/a.htm\t";
  const std::string b = Root() + "/sub/b.html\t";
  // The tables show words trimmed: "\twide" is the row "wide".
  EXPECT_EQ(result.out, "path\tcount\tword\tfrequent\n" +
                            a + "12\tdata\t1\n" +
                            a + "11\twide\t1\n" +
                            a + "5\tx\\ty\t0\n" +
                            a + "4\tback\\\\slash\t0\n" +
                            a + "4\ttool\t0\n" +
                            b + "11\ttool\t1\n");
}

TEST_F(CorpusTree, ReportPageShowsTotalsChartsTablesAndOnlyItsOwnScript) {
  const BatchResult result = RunBatchCommand({"--output", tree_ / "keyw.txt", "--html", "-", Root()});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::string& page = result.out;
  EXPECT_THAT(page, AllOf(HasSubstr("<dd id=\"total-files\">2</dd>"), HasSubstr("<dd id=\"total-words\">51</dd>"),
                          HasSubstr("<dd id=\"total-distinct\">6</dd>"),
                          HasSubstr("<td class=\"text\">\xE2\x90\x89wide</td>"),
                          HasSubstr("<td class=\"text\">wide, back\\slash, data, tool</td>")));
  // Six bars, one per word; the page loads nothing and names its one script by hash.
  size_t bars = 0;
  for (size_t at = 0; (at = page.find("class=\"bar\"", at)) != std::string::npos; ++at) ++bars;
  EXPECT_EQ(bars, 6u);
  EXPECT_THAT(page, HasSubstr("content=\"default-src 'none'; script-src 'sha256-"));
  EXPECT_THAT(page, Not(HasSubstr("src=\"")));
  EXPECT_THAT(page, Not(HasSubstr("href=")));
}

TEST_F(CorpusTree, KeepGoingLeavesOutAFileThatCannotBeReadAndExitsWithThree) {
  const std::string unreadable = Root() + "/a.htm";
  testing_hooks::FailOpenForReading(unreadable, EACCES);
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    const BatchResult result = RunBatchCommand({"--keep-going", "--jobs", jobs, "--output", tree_ / "keyw.txt",
                                                "--corpus", tree_ / "c.tsv", "--json", tree_ / "k.json", Root()});
    EXPECT_EQ(result.exit_code, kBatchInputLeftOut);
    EXPECT_EQ(result.err, "keyw-batch: Cannot open file \"" + unreadable +
                              "\". Permission denied.\nkeyw-batch: done, 1 file left out\n");
    EXPECT_EQ(tree_.Read("keyw.txt"), "b.html**=|=**,tool\r\n\r\n\r\n\r\n,tool\r\n");
    EXPECT_EQ(tree_.Read("c.tsv"), "word\tcount\tfiles\ntool\t11\t1\ndata\t3\t1\n");
    EXPECT_THAT(tree_.Read("k.json"), Not(HasSubstr("a.htm")));
  }
  // Without it the run stops as before: exit 1 and no output.
  const BatchResult stopped = RunBatchCommand({"--output", tree_ / "new.txt", "--corpus", tree_ / "new.tsv", Root()});
  EXPECT_EQ(stopped.exit_code, kBatchFailed);
  EXPECT_FALSE(tree_.Exists("new.txt"));
  EXPECT_FALSE(tree_.Exists("new.tsv"));
}

// Files --keep-going left out and input passed over both mean exit status 3: each is
// named once, in order of the files, before the count of the files left out. On a
// terminal the names in these messages are escaped like every other.
TEST_F(CorpusTree, KeepGoingAndInputPassedOverBothExitWithThreeAndNameEach) {
  std::filesystem::create_directories(tree_ / "root/sub/gone");
  ASSERT_EQ(::symlink("nowhere.htm", (tree_ / "root/sub/gone/g.htm").c_str()), 0);  // found, then not there
  const std::string unreadable = Root() + "/a.htm";
  testing_hooks::FailOpenForReading(unreadable, EACCES);
  const BatchResult both =
      RunBatchCommand({"--keep-going", "--output", tree_ / "keyw.txt", "--corpus", tree_ / "c.tsv", Root()});
  EXPECT_EQ(both.exit_code, kBatchInputLeftOut);
  EXPECT_EQ(both.err, "keyw-batch: Cannot open file \"" + unreadable + "\". Permission denied.\n" +
                          "keyw-batch: cannot read page \"" + Root() + "/sub/gone/g.htm\": " +
                          SystemErrorText(ENOENT) + "\nkeyw-batch: done, 1 file left out\n");
  EXPECT_EQ(tree_.Read("c.tsv"), "word\tcount\tfiles\ntool\t11\t1\ndata\t3\t1\n");

  // The vanished page alone: exit 3 without --keep-going, and no count of files.
  testing_hooks::FailOpenForReading("", 0);
  const BatchResult passed_over = RunBatchCommand({"--output", tree_ / "keyw.txt", Root()});
  EXPECT_EQ(passed_over.exit_code, kBatchInputLeftOut);
  EXPECT_EQ(passed_over.err,
            "keyw-batch: cannot read page \"" + Root() + "/sub/gone/g.htm\": " + SystemErrorText(ENOENT) + "\n");
  std::filesystem::remove(tree_ / "root/sub/gone/g.htm");

  const std::string hostile = Root() + "/sub/\x1b]0;TITLE\a\x1b[2J.htm";
  tree_.Write("root/sub/\x1b]0;TITLE\a\x1b[2J.htm", "<p>word</p>");
  testing_hooks::FailOpenForReading(hostile, EACCES);
  const BatchResult shown = RunBatchCommand(
      {"--keep-going", "--quiet", "--output", tree_ / "keyw.txt", "--tsv", tree_ / "k.tsv", Root()}, true);
  EXPECT_EQ(shown.exit_code, kBatchInputLeftOut);
  EXPECT_EQ(shown.err, "keyw-batch: Cannot open file \"" + Root() +
                           "/sub/\\x1b]0;TITLE\\x07\\x1b[2J.htm\". Permission denied.\n"
                           "keyw-batch: done, 1 file left out\n");
}

TEST_F(CorpusTree, AnOutputThatCannotBeWrittenFailsTheRunBeforeTheReport) {
  for (const char* option : {"--corpus", "--tsv", "--html"}) {
    SCOPED_TRACE(option);
    const std::string target = tree_ / "missing/out";
    const BatchResult result = RunBatchCommand({option, target, "--output", tree_ / "keyw.txt", Root()});
    EXPECT_EQ(result.exit_code, kBatchFailed);
    EXPECT_THAT(result.err, HasSubstr("keyw-batch: Cannot create file \"" + target + "\". No such file or directory."));
    EXPECT_FALSE(tree_.Exists("keyw.txt"));
  }
}

TEST(CorpusSort, SortAnalysesInByteOrderOfThePaths) {
  TempFolder tree;
  // "." (0x2E) stands before "/" (0x2F), so a.htm comes before the folder a/, and "C"
  // before "a": byte order of whole paths, not a walk of sorted folders.
  for (const char* name : {"t/b.htm", "t/a/z.htm", "t/a.htm", "t/C.htm", "t/a/b/y.htm"}) tree.Write(name, "<p>w</p>");
  const BatchResult result = RunBatchCommand({"--sort", "--output", "-", tree / "t"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out,
            "C.htm**=|=**\r\na.htm**=|=**\r\ny.htm**=|=**\r\nz.htm**=|=**\r\nb.htm**=|=**\r\n\r\n\r\n\r\n\r\n");
}

// A tree of 20 pages in five folders with totals worked out by hand: the corpus list,
// the report page's totals and the per-file tables must all agree with them, and every
// number of jobs must give the same bytes.
//   every page:               common 11x, alpha 4x, one-letter words (dropped)
//   pages 0, 2, 4, ... 18:    rare 3x (too few for a row)
//   pages 0, 5, 10, 15:       "дом" 4x (three letters: a row, but not in the report line)
//   page 0:                   Common 1x (counted apart from "common")
// Totals: common 20 * 11 = 220, alpha 20 * 4 = 80, rare 10 * 3 = 30, дом 4 * 4 = 16,
// Common 1; 347 words, 5 distinct.
TEST(CorpusFixedTree, TotalsAreTheHandCountedOnesWithAnyNumberOfJobs) {
  TempFolder out;
  for (int i = 0; i < 20; ++i) {
    std::string page = "<p>" + Repeat("common", 11) + "x y " + Repeat("alpha", 4);
    if (i % 2 == 0) page += Repeat("rare", 3);
    if (i % 5 == 0) page += Repeat("\xD0\xB4\xD0\xBE\xD0\xBC", 4);
    if (i == 0) page += "Common";
    out.Write("src/d" + std::to_string(i / 4) + "/p" + std::to_string(i) + ".htm", page + "</p>");
  }
  auto run = [&](const std::string& jobs) {
    const std::string dir = "jobs" + jobs + "/";
    std::filesystem::create_directories(out / dir);
    const BatchResult result =
        RunBatchCommand({"--jobs", jobs, "--output", out / (dir + "keyw.txt"), "--json", out / (dir + "k.json"),
                         "--corpus", out / (dir + "c.tsv"), "--tsv", out / (dir + "k.tsv"), "--html",
                         out / (dir + "p.html"), out / "src"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return dir;
  };
  const std::string serial = run("1");
  const std::string parallel = run("4");
  for (const char* name : {"keyw.txt", "k.json", "c.tsv", "k.tsv", "p.html"}) {
    EXPECT_EQ(out.Read(serial + name), out.Read(parallel + name)) << name;
  }

  EXPECT_EQ(out.Read(serial + "c.tsv"),
            "word\tcount\tfiles\n"
            "common\t220\t20\n"
            "alpha\t80\t20\n"
            "rare\t30\t10\n"
            "\xD0\xB4\xD0\xBE\xD0\xBC\t16\t4\n"
            "Common\t1\t1\n");
  EXPECT_THAT(out.Read(serial + "p.html"),
              AllOf(HasSubstr("<dd id=\"total-files\">20</dd>"), HasSubstr("<dd id=\"total-words\">347</dd>"),
                    HasSubstr("<dd id=\"total-distinct\">5</dd>")));

  // The report: one line per page in order of finding, each with its two long words,
  // then "common" once for every page.
  const std::string report = out.Read(serial + "keyw.txt");
  std::string frequent;
  for (int i = 0; i < 20; ++i) frequent += ",common";
  EXPECT_THAT(report, ::testing::EndsWith("\r\n\r\n\r\n" + frequent + "\r\n"));
  std::istringstream report_lines(report);
  std::string line;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(std::getline(report_lines, line));
    EXPECT_THAT(line, ::testing::MatchesRegex("p[0-9]+\\.htm\\*\\*=\\|=\\*\\*,alpha,common\r")) << i;
  }

  // The per-file tables: one row per page and word with more than 3, summed by word.
  std::map<std::string, std::pair<long long, long long>> tables;  // word -> sum of counts, rows
  std::map<std::string, long long> frequent_rows;
  const auto keyword_rows = TsvRows(out.Read(serial + "k.tsv"));
  ASSERT_FALSE(keyword_rows.empty());
  for (size_t i = 1; i < keyword_rows.size(); ++i) {
    ASSERT_EQ(keyword_rows[i].size(), 4u);
    auto& [sum, rows] = tables[keyword_rows[i][2]];
    sum += Number(keyword_rows[i][1]);
    ++rows;
    frequent_rows[keyword_rows[i][2]] += Number(keyword_rows[i][3]);
  }
  const std::map<std::string, std::pair<long long, long long>> expected_tables = {
      {"common", {220, 20}}, {"alpha", {80, 20}}, {"\xD0\xB4\xD0\xBE\xD0\xBC", {16, 4}}};
  EXPECT_EQ(tables, expected_tables);
  const std::map<std::string, long long> expected_frequent = {
      {"common", 20}, {"alpha", 0}, {"\xD0\xB4\xD0\xBE\xD0\xBC", 0}};
  EXPECT_EQ(frequent_rows, expected_frequent);
}

}  // namespace
}  // namespace keyw
