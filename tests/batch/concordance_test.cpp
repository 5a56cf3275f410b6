// The concordance (--kwic, --concordance): every place of the word once, in file order
// then by place, with 50 characters each side cut at the page's ends and line breaks
// shown as one blank; the cap and how many it left out; the options that go together.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "batch/batch_main.h"
#include "corpus/concordance.h"
#include "tests/batch/batch_test_support.h"

namespace keyw {
namespace {

using ::testing::HasSubstr;

class ConcordanceRun : public QuietRunTest {};

TEST_F(ConcordanceRun, EveryPlaceOnceWithItsContextInFileOrder) {
  // "a>fox" starts overlapping fragments that hold the second fox twice; "fox\r\n" breaks
  // the line; Cyrillic letters count as one character each; "foxes" and "Fox" are other words.
  tree_.Write("site/a.htm", "<p>the fox</p>\r\n<p>a>fox and foxes, Fox</p>");
  tree_.Write("site/b/b.htm", "<p>" + std::string(60, 'x') + " fox " + std::string(30, 'y') + "</p>");
  tree_.Write("site/c/c.htm", "<p>лиса fox " + Repeat("ж", 30) + "</p>");
  const BatchResult result = Run({"--kwic", "fox", "--concordance", "-", tree_ / "site"});
  ASSERT_EQ(result.exit_code, kBatchDone) << result.err;
  const std::string a = tree_ / "site/a.htm", b = tree_ / "site/b/b.htm", c = tree_ / "site/c/c.htm";
  EXPECT_EQ(result.out,
            "path\tposition\tleft\tword\tright\n" +
            a + "\t7\t<p>the \tfox\t</p> <p>a>fox and foxes, Fox</p>\n" +
            a + "\t21\t<p>the fox</p> <p>a>\tfox\t and foxes, Fox</p>\n" +
            b + "\t64\t" + std::string(49, 'x') + " \tfox\t " + std::string(30, 'y') + "</p>\n" +
            c + "\t12\t<p>лиса \tfox\t " + Repeat("ж", 24) + "ж\n");
}

TEST_F(ConcordanceRun, TheCapSaysHowManyPlacesItLeftOutAndJobsAgree) {
  for (int i = 0; i < 12; ++i) {
    tree_.Write("site/d" + std::to_string(i) + "/p.htm", "<p>" + Repeat("word", i % 4 + 1) + "other</p>");
  }
  const BatchResult all = Run({"--jobs", "1", "--kwic", "word", "--concordance", "-", tree_ / "site"});
  ASSERT_EQ(all.exit_code, kBatchDone) << all.err;
  EXPECT_EQ(Run({"--jobs", "4", "--kwic", "word", "--concordance", "-", tree_ / "site"}).out, all.out);
  const BatchResult capped = Run({"--kwic", "word", "--concordance", "-", "--kwic-max", "5", tree_ / "site"});
  ASSERT_EQ(capped.exit_code, kBatchDone) << capped.err;
  // 1 + 2 + 3 + 4 places for every four folders: 30 in all, 5 written.
  size_t first_lines = 0;
  for (size_t at = 0, n = 0; n < 6; ++n) at = all.out.find('\n', at) + 1, first_lines = at;
  EXPECT_EQ(capped.out, all.out.substr(0, first_lines) + "\t25\t\t\t\n");
  EXPECT_EQ(Run({"--kwic", "word", "--concordance", "-", "--kwic-max", "30", tree_ / "site"}).out, all.out);
}

// A page keeps only the lines the cap can write, and counts its other places: the first
// places by position even where overlapping fragments hand them over out of order and
// more than once, in either word mode.
TEST_F(ConcordanceRun, ACapSmallerThanAPageWritesItsFirstPlacesAndCountsTheRest) {
  tree_.Write("site/a.htm", "<p>fox a>fox b>fox>fox c</p><p>fox</p><p>fox x>y>fox</p>");
  tree_.Write("site/b.htm", "<p>fox fox</p>");
  for (const char* words : {"design", "visible"}) {
    SCOPED_TRACE(words);
    const BatchResult all = Run({"--words", words, "--kwic", "fox", "--concordance", "-", tree_ / "site"});
    ASSERT_EQ(all.exit_code, kBatchDone) << all.err;
    std::vector<size_t> line_ends;  // after the header and each line
    for (size_t at = all.out.find('\n'); at != std::string::npos; at = all.out.find('\n', at + 1)) {
      line_ends.push_back(at + 1);
    }
    const size_t places = line_ends.size() - 1;
    ASSERT_GE(places, 6u);
    for (size_t cap = 0; cap <= places; ++cap) {
      SCOPED_TRACE(cap);
      const BatchResult capped = Run({"--words", words, "--kwic", "fox", "--concordance", "-", "--kwic-max",
                                      std::to_string(cap), tree_ / "site"});
      const std::string rest = cap < places ? "\t" + std::to_string(places - cap) + "\t\t\t\n" : "";
      EXPECT_EQ(capped.out, all.out.substr(0, line_ends[cap]) + rest);
    }
  }
}

// A page whose lines outgrow memory (more than ConcordanceCollector::kRunBytes) keeps them
// in a file, in runs put in order at the end: the same lines as a page that keeps them in
// memory (under a cap that cuts nothing), through a part and a merge too.
TEST_F(ConcordanceRun, LinesThatOutgrowMemoryComeOutTheSameFromAFile) {
  std::string page = "<p>";
  for (int i = 0; i < 40000; ++i) page += "fox a>fox b>fox>fox c " + std::to_string(i) + "\n";
  tree_.Write("site/a.htm", page + "</p>");
  tree_.Write("site/b.htm", "<p>fox</p>");
  for (const char* words : {"design", "visible"}) {
    SCOPED_TRACE(words);
    const BatchResult spilled = Run({"--words", words, "--kwic", "fox", "--concordance", "-", tree_ / "site"});
    ASSERT_EQ(spilled.exit_code, kBatchDone) << spilled.err;
    ASSERT_GT(spilled.out.size(), 2 * ConcordanceCollector::kRunBytes);
    EXPECT_EQ(std::count(spilled.out.begin(), spilled.out.end(), '\n'), 1 + 160000 + 1);
    const BatchResult held = Run(
        {"--words", words, "--kwic", "fox", "--concordance", "-", "--kwic-max", "1000000", tree_ / "site"});
    EXPECT_TRUE(held.out == spilled.out);
    ASSERT_EQ(RunBatchCommand({"--quiet", "--words", words, "--part", tree_ / "a.part", "--kwic", "fox",
                               tree_ / "site"})
                  .exit_code,
              kBatchDone);
    const BatchResult merged =
        RunBatchCommand({"merge", "--quiet", "--output", tree_ / "m.txt", "--concordance", "-", tree_ / "a.part"});
    EXPECT_TRUE(merged.out == spilled.out);
  }
}

TEST_F(ConcordanceRun, OptionsThatNeedEachOtherAreRefused) {
  tree_.Write("site/a.htm", "<p>word</p>");
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"--concordance", "-", tree_ / "site"}, "--concordance needs --kwic"},
      {{"--kwic", "word", tree_ / "site"}, "--kwic needs --concordance or --part"},
      {{"--kwic", "two words", "--concordance", "-", tree_ / "site"}, "option --kwic needs one word"},
      {{"--kwic", "w", "--concordance", "-", "--kwic-max", "-1", tree_ / "site"},
       "option --kwic-max needs a whole number from 0 on"},
      {{"--kwic-max", "3", tree_ / "site"}, "--kwic-max needs --concordance"},
  };
  for (const auto& [args, message] : refused) {
    const BatchResult result = Run(args);
    EXPECT_EQ(result.exit_code, kBatchUsage) << message;
    EXPECT_THAT(result.err, HasSubstr(message));
  }
  ASSERT_EQ(RunBatchCommand({"--quiet", "--part", tree_ / "w.part", "--kwic", "word", tree_ / "site"}).exit_code,
            kBatchDone);
  ASSERT_EQ(RunBatchCommand({"--quiet", "--part", tree_ / "x.part", "--kwic", "other", tree_ / "site"}).exit_code,
            kBatchDone);
  const BatchResult merged = RunBatchCommand(
      {"merge", "--output", tree_ / "m.txt", "--concordance", tree_ / "m.tsv", tree_ / "w.part", tree_ / "x.part"});
  EXPECT_EQ(merged.exit_code, kBatchFailed);
  EXPECT_THAT(merged.err, HasSubstr("hold the places of different words (\"word\", \"other\")"));
  EXPECT_FALSE(tree_.Exists("m.tsv"));
}

}  // namespace
}  // namespace keyw
