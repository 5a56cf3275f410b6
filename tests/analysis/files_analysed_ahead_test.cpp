/*
 * Checks that FilesAnalysedAhead gives the same results as AnalyseFile run on one file after
 * another, and in the order of the paths. The expected analyses are made first, with their ranges
 * measured at once. The files are then taken from a new FilesAnalysedAhead for each of three
 * limits on the bytes kept for measuring ranges later.
 */
#include "analysis/files_analysed_ahead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/file_analysis.h"
#include "platform/code_page.h"
#include "platform/collation.h"
#include "test_files.h"

namespace keyw {
namespace {

using namespace testing_support;

// Pages of a few sizes; the last has many words counted once, whose range costs most.
std::vector<std::string> WritePages(const TempFolder& folder) {
  std::vector<std::string> paths;
  for (int i = 0; i < 7; ++i) {
    std::string page = "<p>";
    // Page 0 gets 5 rounds over 3 different words, page 6 gets 245 rounds over 9.
    for (int k = 0; k < 5 + i * 40; ++k) page += "word" + std::to_string(k % (3 + i)) + " Word tool tool ";
    if (i == 6) {
      for (int k = 0; k < 3000; ++k) page += " once" + std::to_string(k);
    }
    page += "</p>";
    paths.push_back(WriteBytes(folder / ("page" + std::to_string(i) + ".htm"), page));
  }
  return paths;
}

TEST(FilesAnalysedAhead, GivesEveryFileInListOrderWithItsRangeMeasuredNowOrLater) {
  TempFolder folder;
  const std::vector<std::string> paths = WritePages(folder);
  const auto utf8 = CodePage::ForName("UTF-8");
  const Collator root("", *utf8);
  std::vector<FileAnalysis> expected;
  for (const std::string& path : paths) {
    expected.push_back(AnalyseFile(path, path, *utf8, root, {.selection_range = true}));
  }
  // Nothing may be kept, everything may be, or some of it.
  for (const size_t kept : {size_t{0}, size_t{1} << 20, size_t{6000}}) {
    SCOPED_TRACE(kept);
    FilesAnalysedAhead ahead(paths, *utf8, root, 2, 1, {.selection_range = true, .selection_range_later = true},
                             kept);
    for (size_t i = 0; i < paths.size(); ++i) {
      std::optional<FileAnalysis> analysis;
      // An empty result is taken as not ready yet, so the loop asks again.
      while (!(analysis = ahead.TakeNext(std::chrono::milliseconds(10)))) {
      }
      EXPECT_EQ(analysis->table1, expected[i].table1);
      EXPECT_EQ(analysis->report_line, expected[i].report_line);
      // Under the limit of 6000 either branch is allowed for a page, but the range must come out
      // the same.
      if (analysis->measure_selection_range) {
        EXPECT_LE(analysis->bytes_kept_for_range, kept);
        EXPECT_EQ(analysis->measure_selection_range(root), expected[i].selection_range);
      } else {
        EXPECT_EQ(analysis->bytes_kept_for_range, 0u);
        EXPECT_EQ(analysis->selection_range, expected[i].selection_range);
      }
      if (kept == 0) {
        EXPECT_FALSE(analysis->measure_selection_range);
      }
      // The largest page has 31042 bytes, far below this limit of 1048576, so every range is
      // expected to be left for later.
      if (kept == size_t{1} << 20) {
        EXPECT_TRUE(analysis->measure_selection_range);
      }
    }
  }
}

}  // namespace
}  // namespace keyw
