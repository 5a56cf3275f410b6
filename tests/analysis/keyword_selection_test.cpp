/*
 * Checks how a page's words are counted, chosen and reported. Most tests pass a word list to
 * CountInto, which runs CountAndSelect with one Recorder as both progress and table output, and
 * then compare rows, report line and frequent words with worked-out values. The low-count test
 * fills a WordCounts itself and compares two ways of counting entries that occur at most three
 * times. The rest covers splitting an entry or a path and sorting rows by caption.
 */
#include "analysis/keyword_selection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "analysis/file_analysis.h"
#include "platform/code_page.h"
#include "platform/collation.h"
#include "test_files.h"

namespace keyw {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace testing_support;

// Logs the progress calls and the table rows in one sequence.
class Recorder final : public Progress, public KeywordTables {
 public:
  // Logged among the rows so that a test can tell the two passes apart: the maximum for the words
  // comes before "clear", the one for the entries after it.
  void SetMax(long long max) override { log.push_back("max " + std::to_string(max)); }
  void SetPosition(long long) override { ++positions; }
  void Pump() override { ++pumps; }
  void ClearTable1() override {
    log.push_back("clear");
    table1.clear();
  }
  // A table number other than 1 lands in table2. The log keeps the interleaving that the two
  // vectors lose.
  void AddRow(int table, std::string_view caption, std::string_view word) override {
    log.push_back("row" + std::to_string(table) + " " + std::string(caption) + " " + std::string(word));
    (table == 1 ? table1 : table2).push_back(TableRow{std::string(caption), std::string(word)});
  }
  std::vector<std::string> log;
  std::vector<TableRow> table1, table2;
  int positions = 0, pumps = 0;
};

// Words given as (word, times), appended in that order.
LineList Words(const std::vector<std::pair<std::string, int>>& runs) {
  LineList list;
  for (const auto& [word, times] : runs) {
    for (int i = 0; i < times; ++i) list.Append(word);
  }
  return list;
}

struct CountRun {
  Recorder recorder;
  LineList report;
  std::string frequent;
};

// The list is taken by value because CountAndSelect empties the one it is given, which the check
// after the call pins. run.frequent is not reset, so a test can preset it and see what is added
// behind it.
void CountInto(CountRun& run, LineList words, std::string_view path, const CodePage& code_page,
               const Collator& collator) {
  CountAndSelect(words, run.report, run.frequent, path, code_page, collator, run.recorder, run.recorder);
  EXPECT_EQ(words.Count(), 0u);
}

// An entry splits at its first separator, so a second one stays in the count, which remains text.
// A path yields what follows its last "/", after trimming.
TEST(CountEntries, WordCountAndFileNamePart) {
  EXPECT_EQ(EntryWord("data<++*|*++>12"), "data");
  EXPECT_EQ(EntryCount("data<++*|*++>12"), "12");
  EXPECT_EQ(EntryWord("\tdata <++*|*++> 12\r"), "data");
  EXPECT_EQ(EntryCount("\tdata <++*|*++> 12\r"), "12");
  EXPECT_EQ(EntryWord("a<++*|*++>1<++*|*++>2"), "a");
  EXPECT_EQ(EntryCount("a<++*|*++>1<++*|*++>2"), "1<++*|*++>2");
  EXPECT_EQ(FileNamePart(" /site/index.htm\t"), "index.htm");
  EXPECT_EQ(FileNamePart("C:index.htm"), "C:index.htm");  // ":" is an ordinary character
  EXPECT_EQ(FileNamePart("/site/"), "");
  EXPECT_EQ(FileNamePart(""), "");
}

TEST(CountAndSelect, WorkedExample) {
  const auto utf8 = CodePage::ForName("UTF-8");
  const Collator root("", *utf8);
  CountRun run;
  run.frequent = ",news";
  CountInto(run, Words({{"Data", 1}, {"data", 12}, {"DATA", 1}, {"tool", 4}, {"web", 5}, {"pages", 3}}),
            "/site/index.htm", *utf8, root);
  // The words number 1 + 12 + 1 + 4 + 5 + 3 = 26. Of their six spellings, Data and DATA both occur
  // once and form one entry, hence the second maximum of 5. With 3 occurrences, pages gets no row.
  EXPECT_THAT(run.recorder.log, ElementsAre("max 26", "clear", "max 5", "row1 12 data", "row2 12 data",
                                            "row1 4 tool", "row1 5 web"));
  EXPECT_EQ(run.recorder.positions, 26 + 5);
  EXPECT_EQ(run.recorder.pumps, 26 + 5);
  EXPECT_EQ(run.frequent, ",news,data");
  // With 5 occurrences web has a row, but its 3 characters keep it out of the report line.
  EXPECT_THAT(Entries(run.report), ElementsAre("index.htm**=|=**,data,tool"));

  std::vector<TableRow> shown = run.recorder.table1;
  SortRowsByCaption(shown);
  EXPECT_THAT(shown, ElementsAre(TableRow{"12", "data"}, TableRow{"4", "tool"}, TableRow{"5", "web"}));
}

TEST(CountAndSelect, ThresholdsAreStrictAndLengthsCountCharacters) {
  const auto utf8 = CodePage::ForName("UTF-8");
  const Collator root("", *utf8);
  // More than 3 occurrences give a row in table 1; a word of more than 3 characters then also
  // enters the report line, and above 10 occurrences table 2 and the frequent words. The Cyrillic
  // cases would fail if bytes were counted: three letters already take 6 bytes.
  struct Case {
    std::string word;
    int times;
    bool table1, file_word, table2;
  } cases[] = {
      {"abcd", 3, false, false, false},
      {"abcd", 4, true, true, false},
      {"abcd", 10, true, true, false},
      {"abcd", 11, true, true, true},
      {"abc", 50, true, false, false},
      {"\xD0\xBC\xD0\xB8\xD1\x80", 50, true, false, false},  // мир: 3 characters in 6 bytes
      {"\xD0\xBC\xD0\xB8\xD1\x80\xD0\xB0", 11, true, true, true},
  };
  for (const Case& c : cases) {
    CountRun run;
    CountInto(run, Words({{c.word, c.times}}), "/a.htm", *utf8, root);
    const std::string caption = std::to_string(c.times);
    EXPECT_EQ(run.recorder.table1.size(), c.table1 ? 1u : 0u) << c.word << c.times;
    EXPECT_EQ(run.report[0], "a.htm**=|=**" + std::string(c.file_word ? "," + c.word : "")) << c.word << c.times;
    EXPECT_EQ(run.recorder.table2.size(), c.table2 ? 1u : 0u) << c.word << c.times;
    EXPECT_EQ(run.frequent, c.table2 ? "," + c.word : "") << c.word << c.times;
  }
}

TEST(CountAndSelect, CaseVariantsWithEqualCountsKeepTheFirst) {
  const auto utf8 = CodePage::ForName("UTF-8");
  const Collator root("", *utf8);
  CountRun equal;
  // The two runs of word add up to 1 + 4 = 5 and tie with Word, so a single row is left.
  CountInto(equal, Words({{"word", 1}, {"Word", 5}, {"word", 4}}), "/a.htm", *utf8, root);
  EXPECT_THAT(equal.recorder.table1, ElementsAre(TableRow{"5", "word"}));
  EXPECT_EQ(equal.report[0], "a.htm**=|=**,word");

  CountRun differ;
  CountInto(differ, Words({{"word", 5}, {"Word", 6}}), "/a.htm", *utf8, root);
  EXPECT_THAT(differ.recorder.table1, ElementsAre(TableRow{"5", "word"}, TableRow{"6", "Word"}));
  EXPECT_EQ(differ.report[0], "a.htm**=|=**,word,Word");
}

// The low-count entries found without the collator's memory of classes (as for a page of
// more words than it keeps) agree with those found through it: case variants of equal
// counts are one entry and of different counts two, in either code page; counts above 3
// give none.
TEST(LowCountEntries, FoundWithoutTheMemoryOfClassesAgree) {
  const auto utf8 = CodePage::ForName("UTF-8");
  const auto cp1251 = CodePage::ForName("CP1251");
  const Collator root("", *utf8);
  const Collator ru("ru_RU", *cp1251);
  const std::string slovo = "\xF1\xEB\xEE\xE2\xEE", SLOVO = "\xD1\xCB\xCE\xC2\xCE";
  // The expected number is that of distinct pairs of word, ignoring case, and count from 1 to 3.
  // Counts 1, 2, 3 and 2 give three entries, as Word and wOrd share 2. In the last case the
  // Cyrillic lower-case word adds up to 3, its upper-case form has 2, and the Latin slovo is
  // another word.
  struct Case {
    std::vector<std::pair<std::string, int>> words;
    const Collator& collator;
    long long entries;
  } cases[] = {
      {{}, root, 0},
      {{{"word", 1}, {"Word", 1}, {"WORD", 1}}, root, 1},
      {{{"word", 1}, {"Word", 2}, {"WORD", 3}, {"wOrd", 2}}, root, 3},
      {{{"word", 4}, {"Word", 1}, {"other", 9}, {"x", 3}, {"X", 3}, {"y", 3}}, root, 3},
      {{{"r\xC3\xA9sum\xC3\xA9", 1}, {"R\xC3\xA9SUM\xC3\xA9", 1}, {"resume", 1}}, root, 2},
      {{{slovo, 2}, {SLOVO, 2}, {"slovo", 2}, {slovo, 1}}, ru, 3},
  };
  for (const Case& c : cases) {
    WordCounts counts;
    LineList words = Words(c.words);
    for (size_t i = 0; i < words.Count(); ++i) counts.AddWord(words[i]);
    EXPECT_EQ(LowCountEntriesUnremembered(counts, c.collator), c.entries) << words.Text();
    EXPECT_EQ(LowCountEntries(counts, c.collator), c.entries) << words.Text();
  }
}

TEST(CountAndSelect, EmptyWordListAndEmptyPath) {
  const auto utf8 = CodePage::ForName("UTF-8");
  const Collator root("", *utf8);
  CountRun run;
  // The planted row shows that table 1 is cleared even when there are no words to count.
  run.recorder.table1.push_back(TableRow{"9", "left from before"});
  run.frequent = ",old";
  CountInto(run, LineList(), "", *utf8, root);
  EXPECT_THAT(run.recorder.log, ElementsAre("max 0", "clear", "max 0"));
  EXPECT_THAT(run.recorder.table1, IsEmpty());
  EXPECT_EQ(run.frequent, ",old");
  EXPECT_THAT(Entries(run.report), ElementsAre("**=|=**"));
}

TEST(CountAndSelect, CyrillicInWindows1251) {
  const auto cp1251 = CodePage::ForName("CP1251");
  const Collator ru("ru_RU", *cp1251);
  const std::string zebra = "zebra", mir = "\xEC\xE8\xF0", slovo = "\xF1\xEB\xEE\xE2\xEE",
                    SLOVO = "\xD1\xCB\xCE\xC2\xCE";
  CountRun run;
  // Each letter is one byte here, so mir has 3 characters and gets a row but no place in the
  // report line.
  CountInto(run, Words({{zebra, 4}, {slovo, 11}, {SLOVO, 11}, {mir, 4}}), "/ru.htm", *cp1251, ru);
  // Cyrillic before Latin; the upper-case variant has the same count and comes second.
  EXPECT_THAT(run.recorder.table1,
              ElementsAre(TableRow{"4", mir}, TableRow{"11", slovo}, TableRow{"4", zebra}));
  EXPECT_THAT(run.recorder.table2, ElementsAre(TableRow{"11", slovo}));
  EXPECT_EQ(run.report[0], "ru.htm**=|=**," + slovo + ",zebra");
  EXPECT_EQ(run.frequent, "," + slovo);
}

// Numeric order would put 12 after 5. The rows a and e share the caption "4" and must keep their
// order, so the sort has to be stable.
TEST(SortRowsByCaption, OrdersCaptionsAsTextKeepingEqualOnesInPlace) {
  std::vector<TableRow> rows = {{"4", "a"}, {"5", "b"}, {"12", "c"}, {"40", "d"}, {"4", "e"}};
  SortRowsByCaption(rows);
  EXPECT_THAT(rows, ElementsAre(TableRow{"12", "c"}, TableRow{"4", "a"}, TableRow{"4", "e"}, TableRow{"40", "d"},
                                TableRow{"5", "b"}));
}

}  // namespace
}  // namespace keyw
