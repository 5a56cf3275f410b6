// Tab-separated tables for spreadsheets: the corpus word list (--corpus) and every
// file's keyword rows (--tsv). UTF-8, one header line, every line ended by LF.
//
// A field is the text decoded in the code page and written as UTF-8; a byte that is not
// valid there becomes U+F700 plus the byte, as in the JSON account. Words are written
// exactly as counted, untrimmed, so the four bytes that would break a row are escaped:
//   "a\tb" -> "a\\tb",  "x\\y" -> "x\\\\y",  "l\nm\r" -> "l\\nm\\r",  "caf\xE9" (UTF-8) -> "caf\uF7E9"
// Nothing else is escaped (a spreadsheet reads other control bytes as they are).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "analysis/file_analysis.h"
#include "batch/corpus.h"

namespace keyw {

class CodePage;
class Collator;

void AppendTsvField(std::string& out, std::string_view text, const CodePage& code_page);

// "word\tcount\tfiles", then one line per word in the order given.
std::string CorpusTsv(const OrderedCorpus& words, const CodePage& code_page);
std::string CorpusTsv(const std::vector<CorpusWord>& words, const CodePage& code_page);

// The corpus list of --words visible (UTF-8 words): "word\tcount\tfiles\tper_million\t
// dispersion", each word's count per million of corpus_words with two decimals and its
// dispersion (dispersions[i], the i-th word's) with four.
//   {"the" 3 2}, corpus 40, dispersion 0.125 -> "the\t3\t2\t75000.00\t0.1250"
std::string VisibleCorpusTsv(const OrderedCorpus& words, const std::vector<double>& dispersions,
                             long long corpus_words);

// value with `decimals` digits after the point, whatever the locale: "0.1250"; never
// "-0.000" for a small negative value.
std::string FixedNumber(double value, int decimals);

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
