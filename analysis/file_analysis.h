// The analysis of one file without a window: the scan with the program's parser rule,
// the word step and the counting, giving the rows of both word tables, the report line
// and the words added to the frequent words. The fragments go straight from the parser
// into the word step, so no fragment list is built. For the batch command and the
// benchmarks; the window runs the same steps one handler at a time and gets the same
// result.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace keyw {

class CodePage;
class Collator;
class WordCounts;
class WordNormaliser;
class WordSink;
struct PathStatus;

struct TableRow {
  std::string caption;  // the count as text
  std::string word;
  bool operator==(const TableRow&) const = default;
};

struct FileAnalysis {
  std::vector<TableRow> table1;       // rows in the order they were added
  std::vector<TableRow> table2;
  std::string report_line;            // name part, "**=|=**", the file's words
  std::string frequent_words_added;   // ",word" for each word of table 2
  long long fragment_count = 0;       // fragments the parser found
  long long entry_count = 0;          // entries after the replacement steps
  long long word_count = 0;           // words counted
  // The path named no regular file, so the file gave no words (as in the window), and
  // why: see ReadRegularFile's no_file_reason (kSpecialFile for a pipe or a device).
  bool no_file = false;
  int no_file_reason = 0;
  // The count entries the selection walks (entries of equal words and counts once): the
  // progress bar's range while the window selects. Filled only when
  // AnalysisOptions::selection_range asks for it, since it costs work that nothing else
  // needs.
  long long selection_range = 0;
  // Set instead of selection_range when AnalysisOptions::selection_range_later left the
  // range to be measured: called on one thread at a time with that thread's collator, it
  // gives what selection_range would have held. It keeps the page's counted words alive.
  std::function<long long(const Collator&)> measure_selection_range;
  // About the memory that measure_selection_range keeps alive: the page's bytes and its
  // counted words.
  size_t bytes_kept_for_range = 0;
  // The file's counted words themselves, when AnalysisOptions::keep_counted_words asks
  // for them: the words lie in the file's bytes, which this keeps too.
  std::shared_ptr<const WordCounts> counted_words;
  // The page's bytes, when AnalysisOptions::keep_page_bytes asks for them; none for a
  // path that names no regular file.
  std::shared_ptr<const std::string> page_bytes;
};

struct AnalysisOptions {
  bool keep_counted_words = false;
  bool selection_range = false;
  // With selection_range: the page keeps its counted words for measure_selection_range
  // instead of measuring the range at once. A window that paints its progress bar now
  // and then needs the range of few of the files it shows, and measuring it is a good
  // part of the work of a page. The caller bounds what the kept pages hold
  // (bytes_kept_for_range), or measures them itself.
  bool selection_range_later = false;
  // What LookUpPath found for the path a moment ago, when the caller looked it up: the
  // file is then not looked up once more before it is read.
  const PathStatus* looked_up = nullptr;
  // Also hands every counted word, in text order, and the end of every fragment's words
  // (WordSink::EndFragment) to this sink: the design words as sequences, for phrases.
  WordSink* fragment_words = nullptr;
  // Keeps the page's bytes in FileAnalysis::page_bytes, so that a caller can take more
  // from them without reading the file again.
  bool keep_page_bytes = false;
};

// The parser's rule in this program: key "New", start ">", end "<", number -1, cut mode 0.
inline constexpr std::string_view kProgramParserRule[] = {"New", ">", "<", "-1", "0"};

// Scans a page's bytes with the program's rule and adds every fragment to normaliser,
// a stretch of overlapping fragments at a time where they add up to much (see
// TagTextParser::ScanFileBytesRawFragments); after_stretch, when given, runs after each
// such stretch. Returns the number of fragments.
long long AddPageFragments(std::string_view bytes, WordNormaliser& normaliser,
                           const std::function<void()>& after_stretch = {});

// Analyses the file at path; listed_path is the path the report line names. A missing
// file, a folder or a pipe gives no words. Throws Failure when the file cannot be read.
FileAnalysis AnalyseFile(const std::string& path, std::string_view listed_path, const CodePage& code_page,
                         const Collator& collator, const AnalysisOptions& options = {});

// Analyses a page's bytes read already (an archive's entry) exactly as AnalyseFile
// analyses a file that holds them.
FileAnalysis AnalysePage(std::string bytes, std::string_view listed_path, const CodePage& code_page,
                         const Collator& collator, const AnalysisOptions& options = {});

// Orders rows as a table shows them: by caption, byte by byte ("12" before "4"), rows
// with equal captions in the order they were added.
void SortRowsByCaption(std::vector<TableRow>& rows);

}  // namespace keyw
