/*
 * Checks AnalyseFile against the same analysis put together from separate steps, and against fixed
 * results. AnalyseStepByStep parses a page into fragments, normalises them and has CountAndSelect
 * fill the tables and the report, and ExpectSameAnalysis compares the outcome field by field. The
 * selection range is compared apart, because AnalyseFile is asked for it through options: at once,
 * or as a function to call later.
 */
#include "analysis/file_analysis.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "analysis/keyword_selection.h"
#include "analysis/tag_text_parser.h"
#include "analysis/word_normaliser.h"
#include "platform/code_page.h"
#include "platform/collation.h"
#include "step_by_step_normaliser.h"
#include "test_files.h"

namespace keyw {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::string_literals;
using namespace testing_support;

// The bar's range as the window's chain leaves it: the last maximum set.
class LastMaxProgress final : public Progress {
 public:
  void SetMax(long long max) override { max_ = max; }
  void SetPosition(long long) override {}
  void Pump() override {}
  long long max_ = 0;
};

// The analysis made the long way: the fragments into a list, the literal replacement
// chain, then the counting.
FileAnalysis AnalyseStepByStep(const std::string& path, std::string_view listed_path, const CodePage& code_page,
                               const Collator& collator) {
  LineList fragments;
  TagTextParser parser;
  parser.SetParser(ListOf({"New", ">", "<", "-1", "0"}));
  // Only the middle argument, the text found, is kept; its order in the list is the order of the
  // page.
  parser.SetOnKeyFound([&](std::string_view, std::string_view fragment, std::string_view) {
    fragments.Append(fragment);
  });
  // The fragments are counted right after this call, so the parsing happens within it, and the
  // parser's keys and callback must be set before.
  parser.SetFileName(path);

  FileAnalysis analysis;
  analysis.fragment_count = static_cast<long long>(fragments.Count());
  NormalisedWords normalised = NormaliseStepByStep(fragments, code_page);
  analysis.entry_count = normalised.entry_count;
  analysis.word_count = static_cast<long long>(normalised.words.Count());
  LineList report;
  LastMaxProgress progress;
  RecordingTables tables;
  // Fills several results at once: the report's lines, the frequent words directly in analysis,
  // the range through progress and the rows through tables.
  CountAndSelect(normalised.words, report, analysis.frequent_words_added, listed_path, code_page, collator,
                 progress, tables);
  analysis.selection_range = progress.max_;
  analysis.table1 = tables.table1;
  analysis.table2 = tables.table2;
  // Copied into a string of its own, as report ends with this function.
  analysis.report_line = std::string(report[0]);
  return analysis;
}

// Leaves out selection_range, which a plain AnalyseFile call is not asked to measure.
void ExpectSameAnalysis(const FileAnalysis& a, const FileAnalysis& b) {
  EXPECT_EQ(a.table1, b.table1);
  EXPECT_EQ(a.table2, b.table2);
  EXPECT_EQ(a.report_line, b.report_line);
  EXPECT_EQ(a.frequent_words_added, b.frequent_words_added);
  EXPECT_EQ(a.fragment_count, b.fragment_count);
  EXPECT_EQ(a.entry_count, b.entry_count);
  EXPECT_EQ(a.word_count, b.word_count);
}

TEST(AnalyseFile, AgreesWithTheStepByStepChain) {
  std::string repeated;
  for (int i = 0; i < 12; ++i) {
    repeated += "<p class=\"x\">data tool, web; pages &nbsp;Data-data &laquo;quote&raquo;</p>\n";
    // True for i = 0, 3, 6 and 9, so the Cyrillic word and the "tool" with a tab behind it come
    // four times each.
    if (i % 3 == 0) repeated += "<li>\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5 tool\t</li>\r\n";
  }
  // The third page holds a NUL byte; the s suffix keeps the bytes after it, which a plain literal
  // would lose on its way into a string.
  const std::string pages[] = {
      "<p>Hello, world: &quot;A-B&quot; test.</p>\n<p>x = 10 + 20% &amp; more</p>",
      "<html><head><title>Data data</title></head><body>" + repeated +
          "<script>if (a > b) { x = 1; }</script>\n\n   </body></html>\n",
      repeated + "<b>after a NUL\0</b><i>nothing counts</i>"s,
      "no markup at all, plain words words words words",
  };
  TempFolder folder;
  const auto utf8 = CodePage::ForName("UTF-8");
  const Collator root("", *utf8);
  for (const std::string& page : pages) {
    // Each page overwrites the file of the one before, so all analyses of a page must be done
    // within its round.
    const std::string path = WriteBytes(folder / "page.htm", page);
    const FileAnalysis long_way = AnalyseStepByStep(path, "/listed/page.htm", *utf8, root);
    ExpectSameAnalysis(AnalyseFile(path, "/listed/page.htm", *utf8, root), long_way);
    // The window's batch run takes the bar's range from the analysis, at once or later.
    const FileAnalysis now = AnalyseFile(path, "/listed/page.htm", *utf8, root, {.selection_range = true});
    EXPECT_EQ(now.selection_range, long_way.selection_range);
    // With the range measured at once, no function may be left behind for later.
    EXPECT_FALSE(now.measure_selection_range);
    const FileAnalysis later = AnalyseFile(path, "/listed/page.htm", *utf8, root,
                                           {.selection_range = true, .selection_range_later = true});
    // ASSERT rather than EXPECT, so that the test stops here instead of calling an empty function
    // below.
    ASSERT_TRUE(later.measure_selection_range);
    EXPECT_EQ(later.measure_selection_range(root), long_way.selection_range);
    // What is kept for measuring later is at least as large as the page itself.
    EXPECT_GE(later.bytes_kept_for_range, page.size());
  }
  // The counts follow from the page: the 12 paragraphs hold "data tool" and "Data-data", which
  // makes 12 "Data" and 24 "data", and the title adds one of each, giving 13 and 25.
  const FileAnalysis second = AnalyseFile(WriteBytes(folder / "page.htm", pages[1]), "/site/p.htm", *utf8, root);
  // "tool" TAB is a word of its own; the table and the report show it trimmed.
  EXPECT_THAT(second.table2, ElementsAre(TableRow{"13", "Data"}, TableRow{"25", "data"}, TableRow{"12", "pages"},
                                         TableRow{"12", "tool"}));
  // Only the last part of the listed path is shown. The second "tool" and the Cyrillic word, with
  // four uses each, are in the report but not in table2.
  EXPECT_EQ(second.report_line, "p.htm**=|=**,Data,data,pages,tool,tool,\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5");
  // Here "tool" stands once, unlike in the report line, and the list begins with a comma.
  EXPECT_EQ(second.frequent_words_added, ",Data,data,pages,tool");
}

TEST(AnalyseFile, MissingFileGivesTheNameAndTheSeparatorAlone) {
  TempFolder folder;
  const auto utf8 = CodePage::ForName("UTF-8");
  const Collator root("", *utf8);
  // Nothing was written under this name, so the analysis has to cope with a file it cannot open
  // and still give a report line.
  const FileAnalysis analysis = AnalyseFile(folder / "gone.htm", folder / "gone.htm", *utf8, root);
  EXPECT_THAT(analysis.table1, IsEmpty());
  EXPECT_EQ(analysis.report_line, "gone.htm**=|=**");
  EXPECT_EQ(analysis.fragment_count, 0);
  EXPECT_EQ(analysis.entry_count, 0);
}

}  // namespace
}  // namespace keyw
