// The corpus list's pieces one by one: the shared order of counted words, merging the
// counters of several threads, the frequent mark of keyword rows, and the escaping of
// tab-separated fields and of the report page's texts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <utility>

#include "analysis/keyword_selection.h"
#include "corpus/corpus_counter.h"
#include "corpus/page_tables.h"
#include "formats/tsv_text.h"
#include "outputs/corpus_output.h"
#include "outputs/report_page.h"
#include "platform/code_page.h"
#include "platform/collation.h"

namespace keyw {
namespace {

using ::testing::ElementsAre;

const CodePage& Utf8() {
  static const auto code_page = CodePage::ForName("UTF-8");
  return *code_page;
}

const CodePage& Cp1251() {
  static const auto code_page = CodePage::ForName("CP1251");
  return *code_page;
}

std::vector<std::string> Ordered(const std::vector<std::pair<long long, std::string>>& items,
                                 const std::string& locale = "") {
  const Collator collator(locale, Utf8());
  std::vector<long long> counts;
  std::vector<std::string_view> words;
  for (const auto& [count, word] : items) {
    counts.push_back(count);
    words.push_back(word);
  }
  std::vector<std::string> out;
  for (size_t i : OrderByCountThenWord(counts, words, collator)) {
    out.push_back(std::to_string(items[i].first) + " " + items[i].second);
  }
  return out;
}

TEST(OrderByCountThenWord, CountsDescendThenCollationThenBytes) {
  struct Case {
    std::vector<std::pair<long long, std::string>> items;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // Numbers, not count texts: 12 before 4 before 5 would be the tables' text order.
      {{{4, "b"}, {12, "a"}, {5, "c"}, {40, "d"}}, {"40 d", "12 a", "5 c", "4 b"}},
      // Letter case is ignored by the collation, so bytes decide: "A" (0x41) before "a".
      {{{4, "b"}, {4, "a"}, {4, "B"}, {4, "A"}}, {"4 A", "4 a", "4 B", "4 b"}},
      // Collation, not bytes: "é" sorts with "e", before "f"; punctuation before letters.
      {{{3, "f"}, {3, "\xC3\xA9t\xC3\xA9"}, {3, "ete"}, {3, "<x"}}, {"3 <x", "3 ete", "3 \xC3\xA9t\xC3\xA9", "3 f"}},
      // A leading tab is a character like any other in the order.
      {{{2, "\tb"}, {2, "b"}, {2, "a"}}, {"2 \tb", "2 a", "2 b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Ordered(c.items), c.expected);
}

TEST(OrderByCountThenWord, FollowsTheLocale) {
  // In Swedish "ö" comes after "z"; in the root order it sorts with "o".
  EXPECT_THAT(Ordered({{1, "z"}, {1, "\xC3\xB6"}}, "sv_SE"), ElementsAre("1 z", "1 \xC3\xB6"));
  EXPECT_THAT(Ordered({{1, "z"}, {1, "\xC3\xB6"}}, ""), ElementsAre("1 \xC3\xB6", "1 z"));
}

// A file's words counted as the analysis counts them: each (word, count) given.
std::unique_ptr<WordCounts> Counted(const std::vector<std::pair<std::string, int>>& words) {
  auto counts = std::make_unique<WordCounts>();
  for (const auto& [word, count] : words) {
    for (int i = 0; i < count; ++i) counts->AddWord(word);
  }
  return counts;
}

TEST(CorpusCounter, MergedCountersGiveTheTotalsOfOneCounter) {
  const Collator collator("", Utf8());
  const std::unique_ptr<WordCounts> files[] = {Counted({{"data", 12}, {"Data", 1}, {"web", 5}}),
                                               Counted({{"data", 3}, {"\tweb", 2}}), Counted({{"web", 1}})};
  CorpusCounter one;
  for (const auto& file : files) one.AddFile(*file);
  CorpusCounter first, second;
  second.AddFile(*files[2]);
  first.AddFile(*files[1]);
  second.AddFile(*files[0]);
  first.Merge(second);
  const std::vector<CorpusWord> expected = {{"data", 15, 2}, {"web", 6, 2}, {"\tweb", 2, 1}, {"Data", 1, 1}};
  EXPECT_EQ(one.TakeOrdered(), expected);
  EXPECT_EQ(first.TakeOrdered(), expected);
  EXPECT_EQ(first.DistinctWords(), 0u);
}

// Totals past 32 bits are held apart from the words' entries; they must order, merge and
// read back as any other, and a sum past the largest count is refused, not wrapped.
TEST(CorpusCounter, TotalsPast32BitsAndOverflowingSums) {
  const long long kPast32 = (1LL << 32) + 5;
  CorpusCounter counter;
  counter.AddTotals("big", kPast32 - 10, 1);
  counter.AddTotals("edge", UINT32_MAX - 1, 2);
  counter.AddTotals("small", 7, 2);
  counter.AddTotals("big", 10, 1);
  CorpusCounter other;
  other.AddTotals("edge", 1, 1);
  other.AddTotals("huge", INT64_MAX - 1, 3);
  counter.Merge(other);
  EXPECT_THROW(counter.AddTotals("huge", 2, 1), std::overflow_error);
  EXPECT_THROW(counter.AddTotals("small", 1, INT64_MAX), std::overflow_error);
  const std::vector<CorpusWord> expected = {
      {"huge", INT64_MAX - 1, 3}, {"big", kPast32, 2}, {"edge", UINT32_MAX, 3}, {"small", 7, 2}};
  EXPECT_EQ(counter.TakeOrdered(), expected);
}

// The order is count, then the whole sort key, then bytes, also among words whose keys
// share their first bytes (the order compares those first) and words the collator finds
// equal; keys are handed back in the same order.
TEST(CorpusCounter, OrdersWordsWhoseKeysShareTheirHead) {
  const Collator collator("", Utf8());
  const std::unique_ptr<WordCounts> file =
      Counted({{"abcdefghij", 2}, {"abcdefghia", 2}, {"ABCDEFGHIA", 2}, {"abcdefgh", 2}, {"b", 2}, {"zz", 3}});
  CorpusCounter counter;
  counter.AddFile(*file);
  std::vector<std::string> keys;
  const std::vector<CorpusWord> ordered = counter.TakeOrdered(&keys);
  std::vector<std::string> words;
  for (const CorpusWord& word : ordered) words.push_back(word.word);
  EXPECT_THAT(words, ::testing::ElementsAre("zz", "abcdefgh", "ABCDEFGHIA", "abcdefghia", "abcdefghij", "b"));
  ASSERT_EQ(keys.size(), ordered.size());
  for (size_t i = 0; i < ordered.size(); ++i) {
    std::string key;
    collator.SortKey(ordered[i].word, key);
    EXPECT_EQ(keys[i], key) << ordered[i].word;
  }
}

// Many words, so that the order is sorted by its bytes in stretches too long for a plain
// sort: counts that differ in each of their bytes, totals held apart among them, words
// that share long heads of their keys or that the collator finds equal. The order must
// be the one that comparing (count, whole key, bytes) gives.
TEST(CorpusCounter, LargeListsOrderAsComparingTheirWholeKeys) {
  const Collator collator("", Utf8());
  const long long kCounts[] = {1, 1, 1, 2, 255, 256, 257, 65536, 65537, 1 << 24, UINT32_MAX - 1, (1LL << 32) + 3};
  const std::string_view kPieces[] = {"a", "A", "b", "\xC3\xA9", "e", "<", "ab", "z"};
  std::mt19937 random(7);
  CorpusCounter counter;
  std::vector<CorpusWord> added;
  for (int i = 0; i < 20000; ++i) {
    std::string word;
    for (size_t pieces = 1 + random() % 12; pieces > 0; --pieces) word += kPieces[random() % std::size(kPieces)];
    const long long count = kCounts[random() % std::size(kCounts)];
    counter.AddTotals(word, count, 1);
    added.push_back({word, count, 1});
  }
  // The reference: each word's totals summed, then sorted by comparing whole keys.
  std::sort(added.begin(), added.end(), [](const CorpusWord& a, const CorpusWord& b) { return a.word < b.word; });
  std::vector<std::pair<CorpusWord, std::string>> expected;
  for (const CorpusWord& word : added) {
    if (!expected.empty() && expected.back().first.word == word.word) {
      expected.back().first.count += word.count;
      ++expected.back().first.files;
      continue;
    }
    std::string key;
    collator.SortKey(word.word, key);
    expected.emplace_back(word, key);
  }
  std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
    if (a.first.count != b.first.count) return a.first.count > b.first.count;
    if (a.second != b.second) return a.second < b.second;
    return a.first.word < b.first.word;
  });
  const std::vector<CorpusWord> ordered = counter.TakeOrdered();
  ASSERT_EQ(ordered.size(), expected.size());
  for (size_t i = 0; i < ordered.size(); ++i) ASSERT_EQ(ordered[i], expected[i].first) << "at " << i;
}

TEST(OrderedKeywordRows, MarksEachRowOfTheSecondTableOnce) {
  const Collator collator("", Utf8());
  // Two rows that the trim made equal ("\tdata" and "data" both show as "data").
  const std::vector<TableRow> table1 = {{"12", "data"}, {"4", "tool"}, {"12", "data"}, {"5", "web"}, {"40", "Wort"}};
  const std::vector<TableRow> table2 = {{"12", "data"}, {"40", "Wort"}};
  const std::vector<KeywordRow> expected = {
      {40, "Wort", true}, {12, "data", true}, {12, "data", false}, {5, "web", false}, {4, "tool", false}};
  EXPECT_EQ(OrderedKeywordRows(table1, table2, collator), expected);
}

TEST(OrderedKeywordRows, MarksRowsOfLargeTablesAsOfSmallOnes) {
  const Collator collator("", Utf8());
  // Tables too large for a plain search: 40 rows, one twice, all frequent but that one's copy.
  std::vector<TableRow> table1, table2;
  for (int i = 0; i < 40; ++i) table1.push_back({std::to_string(100 + i), "w" + std::to_string(i)});
  table1.push_back({"105", "w5"});
  table2 = std::vector<TableRow>(table1.begin(), table1.end() - 1);
  const std::vector<KeywordRow> rows = OrderedKeywordRows(table1, table2, collator);
  ASSERT_EQ(rows.size(), 41u);
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const KeywordRow& row) { return row.frequent; }), 40);
  // The two equal rows sort next to each other in either order; one is frequent.
  EXPECT_EQ(rows[34].word, "w5");
  EXPECT_EQ(rows[35].word, "w5");
  EXPECT_NE(rows[34].frequent, rows[35].frequent);
}

TEST(TsvText, EscapesTheFourBytesThatBreakARowAndDecodesToUtf8) {
  struct Case {
    std::string_view text;
    const CodePage& code_page;
    std::string_view expected;
  };
  const Case cases[] = {
      {"59807616e\t2026", Utf8(), "59807616e\\t2026"},
      {"\tlead", Utf8(), "\\tlead"},
      {"back\\slash\\t", Utf8(), "back\\\\slash\\\\t"},
      {"l\nm\r", Utf8(), "l\\nm\\r"},
      {"a\"b'c\x01", Utf8(), "a\"b'c\x01"},
      {"caf\xC3\xA9", Utf8(), "caf\xC3\xA9"},
      {"caf\xE9", Utf8(), "caf\xEF\x9F\xA9"},  // U+F7E9 for the invalid byte
      {"\xEF\xF0\\", Cp1251(), "\xD0\xBF\xD1\x80\\\\"},  // "пр\" decoded
  };
  for (const Case& c : cases) {
    std::string out;
    AppendTsvField(out, c.text, c.code_page);
    EXPECT_EQ(out, c.expected) << c.text;
  }
}

TEST(TsvText, CorpusAndKeywordRowsHaveAHeaderAndLfLines) {
  EXPECT_EQ(CorpusTsv({{"data", 15, 2}, {"a\tb", 2, 1}}, Utf8()), "word\tcount\tfiles\ndata\t15\t2\na\\tb\t2\t1\n");
  EXPECT_EQ(CorpusTsv(OrderedCorpus(), Utf8()), "word\tcount\tfiles\n");
  std::string rows(kKeywordRowsHeader);
  AppendKeywordRowsTsv(rows, "/s/x\ty.htm", {{12, "data", true}, {4, "tool", false}}, Utf8());
  EXPECT_EQ(rows, "path\tcount\tword\tfrequent\n/s/x\\ty.htm\t12\tdata\t1\n/s/x\\ty.htm\t4\ttool\t0\n");
}

TEST(HtmlText, MarkupAndControlsShowAsText) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  const Case cases[] = {
      {"<img src=x onerror=alert(1)>.htm", "&lt;img src=x onerror=alert(1)&gt;.htm"},
      {"</script><b>", "&lt;/script&gt;&lt;b&gt;"},
      {"a&b \"q\" 'r'", "a&amp;b &quot;q&quot; &#39;r&#39;"},
      {"59807616e\t2026", "59807616e\xE2\x90\x89" "2026"},  // U+2409, the tab's picture
      {"x\ny\x7F", "x\xE2\x90\x8Ay\xE2\x90\xA1"},
      {"caf\xE9", "caf\xEF\x9F\xA9"},
      // Invisible characters that turn text around or hide in it show as their codes.
      {"\xE2\x80\xAElmth.exe\xE2\x80\xAC.htm", "\\u202elmth.exe\\u202c.htm"},
      {"a\xE2\x80\x8B" "b\xEF\xBB\xBF\xE2\x81\xA6" "c", "a\\u200bb\\ufeff\\u2066c"},
      {"\xC2\x9B" "2J\xC2\xAD\xF3\xA0\x81\x81", "\\u009b2J\\u00ad\\U000e0041"},
      {"\xD0\x9F\xD1\x80\xD0\xB8 \xE6\x97\xA5 \xF0\x9F\x98\x80 \xC3\xA9", "\xD0\x9F\xD1\x80\xD0\xB8 \xE6\x97\xA5 \xF0\x9F\x98\x80 \xC3\xA9"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendHtmlText(out, c.text, Utf8());
    EXPECT_EQ(out, c.expected) << c.text;
  }
}

// A large tree's page shows the files with the most words, in the order they came, so
// that the files table stays small.
TEST(ReportPageFiles, KeepsTheFilesWithTheMostWordsInTheirOrder) {
  struct Case {
    size_t limit;
    std::vector<long long> words;
    std::vector<std::string> shown;  // the paths of the rows, in order
  };
  const Case cases[] = {
      {2, {5, 9, 7}, {"f2", "f3"}},
      {2, {4, 4, 4}, {"f1", "f2"}},  // of equal files the first ones stay
      {3, {1, 8, 2, 8, 1, 9}, {"f2", "f4", "f6"}},
      {5, {3, 1}, {"f1", "f2"}},
      {0, {3}, {}},
  };
  for (const Case& c : cases) {
    ReportPageFiles files(c.limit);
    std::vector<std::string> paths;
    for (size_t i = 0; i < c.words.size(); ++i) paths.push_back("f" + std::to_string(i + 1));
    for (size_t i = 0; i < c.words.size(); ++i) files.Add(ReportPageFile{paths[i], c.words[i], 1, ""}, Utf8());
    EXPECT_EQ(files.Added(), c.words.size());
    std::vector<std::string> shown;
    const std::string rows = files.Rows();
    for (size_t at = 0; (at = rows.find("title=\"", at)) != std::string::npos; ++at) {
      shown.push_back(rows.substr(at + 7, rows.find('"', at + 7) - at - 7));
    }
    EXPECT_EQ(shown, c.shown) << c.limit;
  }
}

// The path's folders may be cut with an ellipsis, its file name stays; the cell's text
// and its title are the whole path.
TEST(ReportPageFiles, PathCellKeepsTheWholePathAsTextAndTitle) {
  ReportPageFiles files;
  files.Add(ReportPageFile{"/a/<b>/c&d.htm", 3, 2, ",x"}, Utf8());
  EXPECT_THAT(files.Rows(), ::testing::HasSubstr("<td class=\"path\" title=\"/a/&lt;b&gt;/c&amp;d.htm\"><div>"
                                                 "<span class=\"head\">/a/&lt;b&gt;</span>"
                                                 "<span class=\"tail\">/c&amp;d.htm</span></div></td>"));
}

}  // namespace
}  // namespace keyw
