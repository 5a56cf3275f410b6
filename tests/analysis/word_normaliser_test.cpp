/*
 * Checks WordNormaliser, which takes fragments through AddFragment and hands out words and an
 * entry count in Finish, against listed results and two slower ways to the same answer.
 * NormaliseStepByStep carries out the replacements one after another, and reference::Normalise
 * works from the fragments on its own. The entry count is compared along with the words because it
 * also covers entries that are dropped as words. The last test follows NormaliseWordList, which
 * puts the words in the list's place and reports its progress.
 */
#include "analysis/word_normaliser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "platform/code_page.h"
#include "reference.h"
#include "step_by_step_normaliser.h"
#include "test_files.h"

namespace keyw {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using namespace std::string_literals;
using namespace testing_support;

NormalisedWords Fast(const std::vector<std::string>& fragments, const CodePage& code_page) {
  WordNormaliser normaliser(code_page);
  for (const std::string& fragment : fragments) normaliser.AddFragment(fragment);
  return normaliser.Finish();
}

// Both ways must give the same words and the same entry count.
void ExpectBothAgree(const std::vector<std::string>& fragments, const CodePage& code_page,
                     const std::string& context) {
  const NormalisedWords fast = Fast(fragments, code_page);
  const NormalisedWords reference = NormaliseStepByStep(ListOf(fragments), code_page);
  EXPECT_EQ(Entries(fast.words), Entries(reference.words)) << context;
  EXPECT_EQ(fast.entry_count, reference.entry_count) << context;
}

// Ten entries but seven words: "A", "B" and "x" are counted and then dropped for having one
// character. The runs of blanks and line breaks here are short enough to shrink to single line
// breaks, so no empty entry adds to the count.
const std::vector<std::string> kWorkedExample = {
    "Hello, world: &quot;A-B&quot; test.", "\r\n", "x = 10 + 20% &amp; more", ""};

TEST(WordNormaliser, WorkedExample) {
  const auto utf8 = CodePage::ForName("UTF-8");
  for (const NormalisedWords& result :
       {Fast(kWorkedExample, *utf8), NormaliseStepByStep(ListOf(kWorkedExample), *utf8)}) {
    EXPECT_THAT(Entries(result.words), ElementsAre("Hello", "world", "test", "10", "20", "amp", "more"));
    EXPECT_EQ(result.entry_count, 10);
  }
}

// Length is counted in characters of the code page: the two-byte UTF-8 letter alone is dropped
// like a one-byte CP1251 letter, while two invalid bytes count as two characters and stay.
TEST(WordNormaliser, FragmentsToWords) {
  const auto utf8 = CodePage::ForName("UTF-8");
  const auto cp1251 = CodePage::ForName("CP1251");
  struct Case {
    std::vector<std::string> fragments;
    std::vector<std::string> words;
    // Borrowed from utf8 and cp1251 above, which must live until the loop is done.
    const CodePage* code_page;
  } cases[] = {
      {{"a, b", "c"}, {}, utf8.get()},
      {{"e-mail"}, {"mail"}, utf8.get()},
      {{"3.14 x=10"}, {"14", "10"}, utf8.get()},
      {{"word! C:/dir"}, {"word!", "/dir"}, utf8.get()},
      {{"&nbsp;&laquo;x&raquo; &amp; &#160;"}, {"amp", "#160"}, utf8.get()},
      {{"quotation Quote QUOT"}, {"ation", "Quote", "QUOT"}, utf8.get()},
      {{"laquot raquotes"}, {"la", "ra", "es"}, utf8.get()},  // "quot" goes first
      {{"ab\tcd"}, {"ab\tcd"}, utf8.get()},
      {{"x", "\tab"}, {"\tab"}, utf8.get()},  // a TAB inside the text stays
      {{"\tab\t"}, {"ab"}, utf8.get()},       // at its ends the trim takes it
      {{"ab\t", "cd"}, {"ab\t", "cd"}, utf8.get()},
      {{"\r\n", "   ", ""}, {}, utf8.get()},
      {{"one\rtwo\nthree\r\n\n\rfour"}, {"one", "two", "three", "four"}, utf8.get()},
      {{"ab \0cd"s}, {"ab"}, utf8.get()},        // the text ends at a NUL
      {{"ab", "\0"s, "cd"}, {"ab"}, utf8.get()},
      {{"\0ab"s}, {"ab"}, utf8.get()},          // a leading NUL falls to the trim
      {{"\xD0\xB4 \xD0\xB4\xD0\xB0 ab"}, {"\xD0\xB4\xD0\xB0", "ab"}, utf8.get()},  // д да
      {{"\xE4 \xE4\xE0 \xFF"}, {"\xE4\xE0"}, cp1251.get()},                        // д да
      {{"\xFF\xFE x"}, {"\xFF\xFE"}, utf8.get()},  // invalid bytes are one character each
  };
  for (const Case& c : cases) {
    std::string context;
    for (const std::string& fragment : c.fragments) context += "[" + fragment + "]";
    EXPECT_THAT(Entries(Fast(c.fragments, *c.code_page).words), ElementsAreArray(c.words)) << context;
    ExpectBothAgree(c.fragments, *c.code_page, context);
  }
}

// Three halvings turn four line breaks into 2, 1 and 1, but nine into 5, 3 and 2, which leaves an
// empty entry between "ab" and "cd". A pass that simply collapsed runs would find the same words
// and miss this count. For ",,," the words are none, but one empty entry remains.
TEST(WordNormaliser, EntryCountFollowsTheHalvingSteps) {
  const auto utf8 = CodePage::ForName("UTF-8");
  struct Case {
    std::vector<std::string> fragments;
    long long entries;
  } cases[] = {
      {{}, 0},
      {{"", "  "}, 0},
      {{",,,"}, 1},
      {{"ab"}, 1},
      {{"ab", "cd"}, 2},
      {{"ab", "", "", "", "cd"}, 2},                             // four line breaks leave one
      {{"ab", "", "", "", "", "", "", "", "", "cd"}, 3},         // nine leave two
      {{"ab" + std::string(33, ' ') + "cd"}, 3},                 // 33 blanks: 9 line breaks
      {{"ab" + std::string(33, ' ') + "\0 "s}, 1},              // the trim takes them
      {{"ab" + std::string(33, ' ') + "\0x"s}, 2},              // the text ends before the NUL
  };
  for (const Case& c : cases) {
    // The count is compared with the listed number first, since two ways that agree could still
    // both be wrong.
    EXPECT_EQ(Fast(c.fragments, *utf8).entry_count, c.entries) << ::testing::PrintToString(c.fragments);
    ExpectBothAgree(c.fragments, *utf8, ::testing::PrintToString(c.fragments));
  }
}

TEST(WordNormaliser, AgreesWithTheStepByStepChainOnRandomFragments) {
  // Besides the separators and whole entity names, the list holds parts such as "nbs", "quo",
  // "la", "q" and "t". Joined at random they form names across pieces, overlaps such as "laquot",
  // and near misses that must stay in the word.
  const std::vector<std::string> pieces = {
      ",", ".", ":", "-", "=", "*", "&", "%", "|", "+", "[", "]", "{", "}", "<", ">", ";", "\"", "'", "(",
      ")", "quot", "nbsp", "laquo", "raquo", "t", "q", "la", "ab", "x", " ", " ", "  ", "\r", "\n", "\r\n",
      "\t", "\x01", "\0"s, "\xD0\xB4", "\xFF", "\xD0", "nbs", "quo", "raquot"};
  const auto utf8 = CodePage::ForName("UTF-8");
  const auto cp1251 = CodePage::ForName("CP1251");
  // A fixed seed gives the same fragments on each run, so a failure can be repeated.
  std::mt19937 random(20240601);
  for (int round = 0; round < 20000; ++round) {
    std::vector<std::string> fragments(random() % 6);
    for (std::string& fragment : fragments) {
      const size_t count = random() % 8;
      for (size_t i = 0; i < count; ++i) {
        // NUL rarely, so that most lists get past it.
        const std::string& piece = pieces[random() % pieces.size()];
        // Three of four drawn NUL pieces are skipped, because the text ends at a NUL inside it and
        // what follows would go untested.
        if (piece == "\0"s && random() % 4 != 0) continue;
        fragment += piece;
      }
    }
    const CodePage& code_page = round % 2 == 0 ? *utf8 : *cp1251;
    const NormalisedWords fast = Fast(fragments, code_page);
    const NormalisedWords reference = NormaliseStepByStep(ListOf(fragments), code_page);
    // ASSERT ends the test at the first difference, so a single fault does not print thousands of
    // lists.
    ASSERT_EQ(Entries(fast.words), Entries(reference.words)) << ::testing::PrintToString(fragments);
    ASSERT_EQ(fast.entry_count, reference.entry_count) << ::testing::PrintToString(fragments);
    // The step-by-step chain shares the library's pieces; the plain reference shares none.
    const reference::Words plain = reference::Normalise(fragments, code_page.IsUtf8());
    ASSERT_EQ(Entries(fast.words), plain.words) << ::testing::PrintToString(fragments);
    ASSERT_EQ(fast.entry_count, plain.entry_count) << ::testing::PrintToString(fragments);
  }
}

// The first round leaves a TAB at a fragment's end, a NUL that ends the text, and input after that
// NUL. Finish has to clear all of this: if the end of text were remembered, "cd ef" would be
// ignored, and leftover entries would raise the count above 2.
TEST(WordNormaliser, CanBeUsedAgainAfterFinish) {
  const auto utf8 = CodePage::ForName("UTF-8");
  WordNormaliser normaliser(*utf8);
  normaliser.AddFragment("ab\t");
  normaliser.AddFragment("\0"s);
  normaliser.AddFragment("x");
  (void)normaliser.Finish();
  normaliser.AddFragment("cd ef");
  const NormalisedWords second = normaliser.Finish();
  EXPECT_THAT(Entries(second.words), ElementsAre("cd", "ef"));
  EXPECT_EQ(second.entry_count, 2);
}

// Writes the three kinds of call into one log, so that their order relative to each other can be
// checked, not just their number.
class RecordingProgress final : public Progress {
 public:
  void SetMax(long long max) override { log.push_back("max " + std::to_string(max)); }
  void SetPosition(long long position) override { log.push_back("at " + std::to_string(position)); }
  void Pump() override { log.push_back("pump"); }
  std::vector<std::string> log;
};

TEST(NormaliseWordList, ReplacesTheFragmentsWithTheWordsAndMovesTheBar) {
  const auto utf8 = CodePage::ForName("UTF-8");
  LineList word_list = ListOf({"ab, c", "", "de"});  // entries after the steps: ab, c, de
  RecordingProgress progress;
  NormaliseWordList(word_list, *utf8, progress);
  EXPECT_THAT(Entries(word_list), ElementsAre("ab", "de"));
  // The maximum is the entry count, not the word count: "c" moves the bar to position 1 although
  // it is dropped. Positions start at 0, so the last one is 2, one below the maximum.
  EXPECT_THAT(progress.log, ElementsAre("pump", "max 3", "at 0", "pump", "at 1", "pump", "at 2", "pump"));

  LineList empty;
  RecordingProgress none;
  NormaliseWordList(empty, *utf8, none);
  EXPECT_EQ(empty.Count(), 0u);
  // An empty list still pumps once and sets the maximum to 0, but reports no position.
  EXPECT_THAT(none.log, ElementsAre("pump", "max 0"));
}

}  // namespace
}  // namespace keyw
