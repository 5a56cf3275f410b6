// A page's word tables as the JSON account and the keyword rows (--tsv) show them, made
// on the thread that analyses the page: its object in the account, and its keyword rows
// in the order of every list of counted words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "analysis/file_analysis.h"

namespace keyw {

class CodePage;
class Collator;

// A page's object in the account: its path, both word tables (rows ordered as a table
// shows them, each {"count", "word"}) and its report line; with visible_encoding (the
// encoding its visible words were read in, --words visible), that as "encoding".
std::string FileJson(std::string_view path, const FileAnalysis& analysis, const CodePage& code_page,
                     std::string_view visible_encoding = {});

// One row of a file's first word table, with whether the second table has it too.
struct KeywordRow {
  long long count = 0;
  std::string word;  // as the table shows it (trimmed)
  bool frequent = false;
  bool operator==(const KeywordRow&) const = default;
};

// The rows of table1 by count descending, the collator's order of the word, then bytes.
// A row is frequent when table2 holds a row with the same count and word; each table2
// row marks one table1 row.
std::vector<KeywordRow> OrderedKeywordRows(const std::vector<TableRow>& table1, const std::vector<TableRow>& table2,
                                           const Collator& collator);

inline constexpr std::string_view kKeywordRowsHeader = "path\tcount\tword\tfrequent\n";

// Appends one line "path\tcount\tword\tfrequent" per row.
void AppendKeywordRowsTsv(std::string& out, std::string_view path, const std::vector<KeywordRow>& rows,
                          const CodePage& code_page);

}  // namespace keyw
