// Counting the words of one file and selecting its keywords. Each distinct word is
// counted (letter case matters); the count entries ("word<++*|*++>count") are ordered by
// the collator with case ignored, and of entries that it orders equal the first one
// added stays. In that order, words counted more than 3 times go to table 1 and, when
// longer than 3 characters, to the file's words; words longer than 3 characters counted
// more than 10 times go to table 2 and to the frequent words.
#pragma once

#include <string>
#include <string_view>

#include "analysis/line_list.h"
#include "analysis/progress.h"
#include "analysis/word_counts.h"

namespace keyw {

class CodePage;
class Collator;

inline constexpr std::string_view kEntrySeparator = "<++*|*++>";
inline constexpr std::string_view kReportSeparator = "**=|=**";

// The word and the count of a count entry, each trimmed of bytes up to 0x20.
std::string EntryWord(std::string_view entry);
std::string EntryCount(std::string_view entry);

// The name part of a path for the report line: trimmed, then the text after its last
// "/" (the whole text when it has none).
std::string FileNamePart(std::string_view path);

// Receives the rows of the two word tables.
class KeywordTables {
 public:
  virtual ~KeywordTables() = default;
  virtual void ClearTable1() = 0;
  // table is 1 or 2; caption is the count as text.
  virtual void AddRow(int table, std::string_view caption, std::string_view word) = 0;
};

// The count entries of words counted 3 times or less, entries of equal counts and words
// that the collator finds equal once: they give no row and no word, so only the progress
// bar's range of the selection needs them (that range is table 1's rows plus these).
// Uses the calling thread's memory of the collator's equality classes.
long long LowCountEntries(const WordCounts& counts, const Collator& collator);

// The same number found without the collator's memory of classes, in 8 bytes per word
// and a sort key made once per word (twice for words whose key another word shares):
// what LowCountEntries does for a page of more such words than that memory keeps.
long long LowCountEntriesUnremembered(const WordCounts& counts, const Collator& collator);

// Counts word_list, fills the tables, appends the report line (name part of
// current_file_path, kReportSeparator, the file's words) to report_list and the
// frequent words to frequent_words, and empties word_list. Progress: maximum n and
// positions 0..n-1 with a pump each over the words, then table 1 is cleared, then
// maximum m and positions 0..m-1 over the distinct count entries.
void CountAndSelect(LineList& word_list, LineList& report_list, std::string& frequent_words,
                    std::string_view current_file_path, const CodePage& code_page,
                    const Collator& collator, Progress& progress, KeywordTables& tables);

// The same for words counted as they came: the progress goes through the counts' total
// as it would through the words.
void CountAndSelect(const WordCounts& counts, LineList& report_list, std::string& frequent_words,
                    std::string_view current_file_path, const CodePage& code_page, const Collator& collator,
                    Progress& progress, KeywordTables& tables);

}  // namespace keyw
