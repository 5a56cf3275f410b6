// The texts that describe keyw-batch against the program: --help and the man pages must
// name the options the parser takes, the same ones, and the same year.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "batch/command_line.h"
#include "batch/usage.h"

namespace keyw {
namespace {

using ::testing::HasSubstr;

std::string ReadSource(const std::string& path) {
  std::ifstream in(std::string(KEYW_SOURCE_DIR) + "/" + path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), {}};
}

// A man page's source with roff's "\-" read as "-".
std::string ManPage(const std::string& path) {
  return std::regex_replace(ReadSource(path), std::regex(R"(\\-)"), "-");
}

std::set<std::string> LongOptions(const std::string& text) {
  static const std::regex kLong("--[a-z][a-z-]*");
  std::set<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), kLong), end; it != end; ++it) found.insert(it->str());
  return found;
}

// The text from the first `from` up to the next `to` after it.
std::string Between(const std::string& text, const std::string& from, const std::string& to) {
  const size_t begin = text.find(from);
  EXPECT_NE(begin, std::string::npos) << from;
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find(to, begin) - begin);
}

// The long option that each entry of an option table names: the lines of `text` that
// `entry` matches (its group 1 is the name), with `after_tp` only those after a ".TP".
std::set<std::string> TableOptions(const std::string& text, const std::regex& entry, bool after_tp) {
  std::set<std::string> found;
  std::istringstream lines(text);
  bool follows_tp = false;
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if ((follows_tp || !after_tp) && std::regex_search(line, match, entry)) found.insert(match[1]);
    follows_tp = line == ".TP";
  }
  return found;
}

// True when the parser knows the option that `args` begins with (what it then finds
// wrong with the line is no matter).
bool Accepted(std::vector<std::string_view> args) {
  const CommandLine line = ParseCommandLine(args);
  return line.action != CommandLine::Action::kUsageError ||
         (!line.error.starts_with("unknown option") && !line.error.starts_with("merge takes no option") &&
          line.error.find("ambiguous") == std::string::npos);
}

TEST(BatchDocs, HelpAndManPageListTheOptionsTheParserTakes) {
  const std::string help = UsageText();
  const std::string man = ManPage("packaging/keyw-batch.1");

  const std::set<std::string> in_help = TableOptions(help, std::regex("^  (?:-h, )?(--[a-z-]+)"), false);
  const std::set<std::string> in_man =
      TableOptions(Between(man, ".SH OPTIONS", ".SH REPORT"), std::regex("^\\.B[IR]? .*?(--[a-z-]+)"), true);
  EXPECT_EQ(in_help, in_man);
  EXPECT_THAT(in_help, ::testing::Contains("--files-from"));
  for (const std::string& option : in_help) {
    EXPECT_TRUE(Accepted({option, "x", "dir"})) << option;
  }

  // The merge's synopsis: the same options in both, every one of them taken by a merge.
  const std::set<std::string> merge_help = LongOptions(Between(help, "keyw-batch merge", "PART..."));
  const std::set<std::string> merge_man = LongOptions(Between(man, ".B keyw-batch merge", ".IR PART"));
  EXPECT_EQ(merge_help, merge_man);
  EXPECT_THAT(merge_help, ::testing::Contains("--quiet"));
  // Options that need a partner are given it, and numbers a number.
  const std::map<std::string, std::vector<std::string_view>> partner = {{"--keyness", {"--reference", "g"}},
                                                                        {"--reference", {"--keyness", "g"}},
                                                                        {"--ngrams", {"--phrases", "g"}},
                                                                        {"--min-count", {"--phrases", "g"}},
                                                                        {"--kwic", {"--concordance", "g"}},
                                                                        {"--kwic-max", {"--concordance", "g"}}};
  for (const std::string& option : merge_help) {
    const bool takes_value = option != "--quiet" && option != "--allow-repeats";
    std::vector<std::string_view> args = {"merge", option};
    if (takes_value) args.push_back(option == "--ngrams" || option == "--min-count" || option == "--kwic-max" ? "2" : "f");
    if (const auto found = partner.find(option); found != partner.end()) {
      args.insert(args.end(), found->second.begin(), found->second.end());
    }
    args.push_back("p");
    const CommandLine line = ParseCommandLine(args);
    EXPECT_EQ(line.action, CommandLine::Action::kMerge) << option << ": " << line.error;
  }
}

TEST(BatchDocs, HelpNamesTheReportsDefaultFile) {
  EXPECT_THAT(UsageText(), HasSubstr("~/keyw.txt, unless --output names another file"));
}

TEST(BatchDocs, BothManPagesCarryOneYear) {
  static const std::regex kTitle(R"re(\.TH \S+ 1 "(\d{4})")re");
  std::smatch window, batch;
  const std::string window_page = ReadSource("packaging/keyw.1");
  const std::string batch_page = ReadSource("packaging/keyw-batch.1");
  ASSERT_TRUE(std::regex_search(window_page, window, kTitle));
  ASSERT_TRUE(std::regex_search(batch_page, batch, kTitle));
  EXPECT_EQ(window[1], batch[1]);
}

}  // namespace
}  // namespace keyw
