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

// Counts word_list, fills the tables, appends the report line (name part of
// current_file_path, kReportSeparator, the file's words) to report_list and the
// frequent words to frequent_words, and empties word_list. Progress: maximum n and
// positions 0..n-1 with a pump each over the words, then table 1 is cleared, then
// maximum m and positions 0..m-1 over the distinct count entries.
void CountAndSelect(LineList& word_list, LineList& report_list, std::string& frequent_words,
                    std::string_view current_file_path, const CodePage& code_page,
                    const Collator& collator, Progress& progress, KeywordTables& tables);

}  // namespace keyw
