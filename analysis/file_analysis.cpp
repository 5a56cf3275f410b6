/*
 * Turns one page's bytes into its word tables, report line and totals. The bytes go into a shared
 * CountedPage; the parser cuts them into fragments, the normaliser makes words of these, and the
 * words are counted before CountAndSelect fills the tables through RecordingTables. Bytes and
 * counts share one owner because the words refer into the bytes, so a result that outlives the
 * analysis holds the whole page. AnalyseFile and AnalysePage differ only in where the bytes come
 * from. The word sink and the stable bytes must be set before the first fragment is added.
 */
#include "analysis/file_analysis.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "analysis/keyword_selection.h"
#include "analysis/line_list.h"
#include "analysis/progress.h"
#include "analysis/tag_text_parser.h"
#include "analysis/word_normaliser.h"
#include "platform/file_reading.h"

namespace keyw {

namespace {

// Receives the selection's rows and stores them in the analysis it refers to, which must outlive
// it. Rows are copied, and a table number other than 1 lands in table2.
class RecordingTables final : public KeywordTables {
 public:
  explicit RecordingTables(FileAnalysis& analysis) : analysis_(analysis) {}
  void ClearTable1() override { analysis_.table1.clear(); }
  void AddRow(int table, std::string_view caption, std::string_view word) override {
    (table == 1 ? analysis_.table1 : analysis_.table2).push_back(TableRow{std::string(caption), std::string(word)});
  }

 private:
  FileAnalysis& analysis_;
};

}  // namespace

// A page's bytes with its words counted, which refer into them: kept together so that
// the selection's range can be measured after the analysis.
struct CountedPage {
  std::string bytes;
  WordCounts counts;
};

long long AddPageFragments(std::string_view bytes, WordNormaliser& normaliser,
                           const std::function<void()>& after_stretch) {
  TagTextParser parser;
  LineList rule;
  for (const std::string_view line : kProgramParserRule) rule.Append(line);
  parser.SetParser(rule);
  long long fragments = 0;
  // A stretch arrives as its first fragment and a count. The normaliser gets the start byte ">" to
  // find the later fragments inside the first, so the count is added here and the single-fragment
  // handler below adds one at a time.
  const TagTextParser::StretchHandler stretch = [&](std::string_view first, unsigned long long count) {
    fragments += static_cast<long long>(count);
    normaliser.AddStretchFragments(first, kProgramParserRule[1][0]);
    if (after_stretch) after_stretch();
  };
  parser.ScanFileBytesRawFragments(
      bytes,
      [&](std::string_view fragment) {
        ++fragments;
        normaliser.AddFragment(fragment);
      },
      &stretch);
  return fragments;
}

namespace {

// The analysis of a page whose bytes are in page->bytes, or of no file at all.
FileAnalysis AnalyseCountedPage(std::shared_ptr<CountedPage> page, bool no_file, int no_file_reason,
                                std::string_view listed_path, const CodePage& code_page, const Collator& collator,
                                const AnalysisOptions& options) {
  FileAnalysis analysis;
  WordCounts& counts = page->counts;
  WordNormaliser normaliser(code_page);
  // With fragment_words, each word goes to the counts and to that sink.
  class BothSinks final : public WordSink {
   public:
    BothSinks(WordSink& counts, WordSink& sequences) : counts_(counts), sequences_(sequences) {}
    void AddWord(std::string_view word) override {
      counts_.AddWord(word);
      sequences_.AddWord(word);
    }
    void AddWords(std::string_view word, uint64_t times) override {
      counts_.AddWords(word, times);
      sequences_.AddWords(word, times);
    }
    // Only the sequences hear of fragment ends; the counts are not told.
    void EndFragment() override { sequences_.EndFragment(); }

   private:
    WordSink& counts_;
    WordSink& sequences_;
  };
  // Declared outside the if because the normaliser keeps using the sink until Finish.
  std::optional<BothSinks> both;
  if (options.fragment_words != nullptr) {
    normaliser.SetWordSink(&both.emplace(counts, *options.fragment_words), /*fragment_ends=*/true);
  } else {
    normaliser.SetWordSink(&counts);
  }

  if (!no_file) {
    // The counts refer into these bytes from here on, so page->bytes must not change or move
    // afterwards.
    counts.SetStableBytes(page->bytes);
    if (options.fragment_words != nullptr) options.fragment_words->BeginText(page->bytes);
    analysis.fragment_count = AddPageFragments(page->bytes, normaliser);
  } else {
    analysis.no_file = true;
    analysis.no_file_reason = no_file_reason;
  }
  analysis.entry_count = normaliser.Finish().entry_count;
  analysis.word_count = counts.Total();

  LineList report;
  NoProgress no_progress;
  RecordingTables tables(analysis);
  CountAndSelect(counts, report, analysis.frequent_words_added, listed_path, code_page, collator, no_progress,
                 tables);
  // The lambda holds the page by shared_ptr and the row count by value, so it still works after
  // this function returns and whatever the caller does to table1.
  if (options.selection_range) {
    // Every entry that gives a row of table 1 is walked, and so is every low-count one.
    analysis.measure_selection_range = [page, rows = static_cast<long long>(analysis.table1.size())](
                                           const Collator& thread_collator) {
      return rows + LowCountEntries(page->counts, thread_collator);
    };
    if (options.selection_range_later) {
      analysis.bytes_kept_for_range = page->bytes.size() + counts.BytesHeld();
    } else {
      analysis.selection_range = analysis.measure_selection_range(collator);
      // Dropping the function releases its hold on the page, which would otherwise live as long as
      // the result.
      analysis.measure_selection_range = nullptr;
    }
  }
  analysis.report_line = std::string(report[0]);
  // Shares ownership of the whole CountedPage while pointing at its bytes, so nothing is copied.
  if (options.keep_page_bytes && !no_file) analysis.page_bytes = std::shared_ptr<const std::string>(page, &page->bytes);
  if (options.keep_counted_words) {
    // Whoever keeps the words only reads them; the table goes before they are copied.
    if (!options.selection_range) counts.ReleaseLookup();
    analysis.counted_words = std::shared_ptr<const WordCounts>(page, &page->counts);
  }
  return analysis;
}

}  // namespace

FileAnalysis AnalyseFile(const std::string& path, std::string_view listed_path, const CodePage& code_page,
                         const Collator& collator, const AnalysisOptions& options) {
  auto page = std::make_shared<CountedPage>();
  int no_file_reason = 0;
  std::optional<std::string> bytes = ReadRegularFile(path, &no_file_reason, options.looked_up);
  if (bytes) page->bytes = std::move(*bytes);
  // Moving the string out leaves the optional engaged, so !bytes still tells whether a file was
  // read.
  return AnalyseCountedPage(std::move(page), !bytes, no_file_reason, listed_path, code_page, collator, options);
}

FileAnalysis AnalysePage(std::string bytes, std::string_view listed_path, const CodePage& code_page,
                         const Collator& collator, const AnalysisOptions& options) {
  auto page = std::make_shared<CountedPage>();
  page->bytes = std::move(bytes);
  return AnalyseCountedPage(std::move(page), false, 0, listed_path, code_page, collator, options);
}

// Captions are compared as text, so 100, 12 and 4 stand in that order; stable_sort keeps equal
// captions as added.
void SortRowsByCaption(std::vector<TableRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const TableRow& a, const TableRow& b) { return a.caption < b.caption; });
}

}  // namespace keyw
