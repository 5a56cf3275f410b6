// Phrases (--ngrams, --phrases): sequences counted inside one fragment and never across,
// a stretch of overlapping fragments counted as often as its fragments hold each
// sequence, the same list for any number of jobs, and the options that go together.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "batch/batch_main.h"
#include "corpus/phrases.h"
#include "tests/batch/batch_test_support.h"

namespace keyw {
namespace {

using ::testing::HasSubstr;
using ::testing::UnorderedElementsAreArray;

// A word list with "|" for the end of a fragment and "word*3" for a word held 3 times.
std::unordered_map<std::string, long long> PhrasesOf(int n, const std::vector<std::string>& sequence) {
  PhraseCounter counter(n);
  for (const std::string& item : sequence) {
    if (item == "|") {
      counter.EndFragment();
    } else if (const size_t star = item.find('*'); star != std::string::npos) {
      counter.AddWords(item.substr(0, star), std::stoull(item.substr(star + 1)));
    } else {
      counter.AddWord(item);
    }
  }
  std::unordered_map<std::string, long long> counts;
  for (const CorpusWord& phrase : counter.Counts().TakeOrdered()) counts[phrase.word] = phrase.count;
  return counts;
}

TEST(PhraseCounter, CountsSequencesInsideFragmentsAsOftenAsTheirFirstWord) {
  using Counts = std::unordered_map<std::string, long long>;
  EXPECT_EQ(PhrasesOf(2, {"a", "b", "c", "|", "d", "e"}), (Counts{{"a b", 1}, {"b c", 1}, {"d e", 1}}));
  EXPECT_EQ(PhrasesOf(3, {"a", "b", "|", "c", "d", "e", "c", "d", "e"}), (Counts{{"c d e", 2}, {"d e c", 1}, {"e c d", 1}}));
  EXPECT_EQ(PhrasesOf(2, {"a", "|", "|", "b"}), Counts{});
  // A stretch "x>y z>w": its words held 1, 2, 2 and 3 times.
  EXPECT_EQ(PhrasesOf(2, {"x*1", "y*2", "z*2", "w*3"}), (Counts{{"x y", 1}, {"y z", 2}, {"z w", 2}}));
  EXPECT_EQ(PhrasesOf(5, {"a", "b", "c", "d"}), Counts{});
}

class PhrasesRun : public QuietRunTest {};

// Fragments end at tags; a word held with trailing control bytes ("ab\t") ends its
// fragment all the same; "a>b" inside a fragment starts fragments that overlap it.
TEST_F(PhrasesRun, PhrasesLieInsideOneFragmentAndOverlapsCountAsTheirFragments) {
  tree_.Write("site/a.htm",
              "<p>the quick fox</p><p>the quick fox jumps</p><b>quick fox</b><i>ab\t</i><i>cd ef</i>"
              "<p>дом у реки</p><p>дом у реки</p>");
  tree_.Write("site/b/b.htm", "<p>a>the quick>fox x</p>");
  const BatchResult result = Run({"--ngrams", "2", "--phrases", "-", "--min-count", "1", tree_ / "site"});
  ASSERT_EQ(result.exit_code, kBatchDone) << result.err;
  EXPECT_EQ(result.out,
            "phrase\tcount\tfiles\n"
            "quick fox\t5\t2\n"
            "the quick\t4\t2\n"
            "дом реки\t2\t1\n"
            "cd ef\t1\t1\n"
            "fox jumps\t1\t1\n");

  // The default minimum of 2, and three words.
  EXPECT_EQ(Run({"--ngrams", "2", "--phrases", "-", tree_ / "site"}).out,
            "phrase\tcount\tfiles\nquick fox\t5\t2\nthe quick\t4\t2\nдом реки\t2\t1\n");
  EXPECT_EQ(Run({"--ngrams", "3", "--phrases", "-", "--min-count", "1", tree_ / "site"}).out,
            "phrase\tcount\tfiles\nthe quick fox\t4\t2\nquick fox jumps\t1\t1\n");
}

TEST_F(PhrasesRun, AnyNumberOfJobsGivesTheSameList) {
  for (int i = 0; i < 40; ++i) {
    tree_.Write("site/d" + std::to_string(i % 7) + "/p" + std::to_string(i) + ".htm",
                "<p>" + Repeat("w" + std::to_string(i % 5) + " w" + std::to_string(i % 3), 3 + i % 4) +
                    "</p><p>w1 w2 w3</p>");
  }
  const BatchResult one = Run({"--jobs", "1", "--sort", "--ngrams", "3", "--phrases", "-", tree_ / "site"});
  ASSERT_EQ(one.exit_code, kBatchDone) << one.err;
  EXPECT_THAT(one.out, HasSubstr("w1 w2 w3\t"));
  for (const char* jobs : {"2", "4"}) {
    EXPECT_EQ(Run({"--jobs", jobs, "--sort", "--ngrams", "3", "--phrases", "-", tree_ / "site"}).out, one.out)
        << jobs;
  }
}

TEST_F(PhrasesRun, OptionsThatNeedEachOtherAreRefused) {
  tree_.Write("site/a.htm", "<p>word word</p>");
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"--phrases", "-", tree_ / "site"}, "--phrases needs --ngrams"},
      {{"--ngrams", "2", tree_ / "site"}, "--ngrams needs --phrases or --part"},
      {{"--ngrams", "1", "--phrases", "-", tree_ / "site"}, "option --ngrams needs a number from 2 to 5"},
      {{"--ngrams", "6", "--phrases", "-", tree_ / "site"}, "option --ngrams needs a number from 2 to 5"},
      {{"--ngrams", "2", "--phrases", "-", "--min-count", "0", tree_ / "site"},
       "option --min-count needs a whole number from 1 on"},
      {{"--min-count", "3", tree_ / "site"}, "--min-count needs --phrases"},
      {{"--ngrams", "2", "--phrases", "-", "--corpus", "-", tree_ / "site"},
       "--corpus and --phrases cannot both be standard output"},
  };
  for (const auto& [args, message] : refused) {
    const BatchResult result = Run(args);
    EXPECT_EQ(result.exit_code, kBatchUsage) << message;
    EXPECT_THAT(result.err, HasSubstr(message));
  }
  // A merge takes the length from its parts, and refuses parts of different lengths.
  ASSERT_EQ(RunBatchCommand({"--quiet", "--part", tree_ / "two.part", "--ngrams", "2", tree_ / "site"}).exit_code,
            kBatchDone);
  ASSERT_EQ(RunBatchCommand({"--quiet", "--part", tree_ / "three.part", "--ngrams", "3", tree_ / "site"}).exit_code,
            kBatchDone);
  const BatchResult merged = RunBatchCommand(
      {"merge", "--output", tree_ / "m.txt", "--phrases", tree_ / "m.tsv", tree_ / "two.part", tree_ / "three.part"});
  EXPECT_EQ(merged.exit_code, kBatchFailed);
  EXPECT_THAT(merged.err, HasSubstr("hold phrases of different lengths (2, 3 words) and cannot be merged"));
  EXPECT_FALSE(tree_.Exists("m.tsv"));
  const BatchResult alone =
      RunBatchCommand({"merge", "--output", tree_ / "m.txt", "--phrases", "-", "--min-count", "1", tree_ / "two.part"});
  EXPECT_EQ(alone.exit_code, kBatchDone) << alone.err;
  EXPECT_EQ(alone.out, "phrase\tcount\tfiles\nword word\t1\t1\n");
}

}  // namespace
}  // namespace keyw
