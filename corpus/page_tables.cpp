#include "corpus/page_tables.h"

#include <charconv>
#include <unordered_map>

#include "corpus/corpus_counter.h"
#include "formats/json_text.h"
#include "formats/tsv_text.h"
#include "platform/code_page.h"
#include "platform/collation.h"

namespace keyw {

namespace {

void AppendJsonRows(std::string& out, std::vector<TableRow> rows, const CodePage& code_page) {
  SortRowsByCaption(rows);
  out += '[';
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out += ", ";
    // A caption is the count in decimal digits, so it stands as a JSON number.
    out += "{\"count\": ";
    out += rows[i].caption;
    out += ", \"word\": ";
    AppendJsonString(out, rows[i].word, code_page);
    out += '}';
  }
  out += ']';
}

}  // namespace

std::string FileJson(std::string_view path, const FileAnalysis& analysis, const CodePage& code_page,
                     std::string_view visible_encoding) {
  std::string out = "    {\"path\": ";
  AppendJsonString(out, path, code_page);
  out += ",\n     \"table1\": ";
  AppendJsonRows(out, analysis.table1, code_page);
  out += ",\n     \"table2\": ";
  AppendJsonRows(out, analysis.table2, code_page);
  out += ",\n     \"report_line\": ";
  AppendJsonString(out, analysis.report_line, code_page);
  if (!visible_encoding.empty()) {
    // An encoding's name is ASCII, the same in every code page.
    out += ",\n     \"encoding\": ";
    AppendJsonString(out, visible_encoding, code_page);
  }
  out += '}';
  return out;
}

std::vector<KeywordRow> OrderedKeywordRows(const std::vector<TableRow>& table1, const std::vector<TableRow>& table2,
                                           const Collator& collator) {
  std::vector<long long> counts;
  std::vector<std::string_view> words;
  counts.reserve(table1.size());
  words.reserve(table1.size());
  std::vector<bool> frequent(table1.size(), false);
  for (const TableRow& row : table1) {
    long long count = 0;
    std::from_chars(row.caption.data(), row.caption.data() + row.caption.size(), count);
    counts.push_back(count);
    words.push_back(row.word);
  }
  // Each row of table2 marks the first unmarked row of table1 with its count and word.
  // Most files have a short table2 or none, which a plain search serves best; a page
  // with many frequent words gets a table of its rows.
  auto mark = [&](auto&& take) {
    for (size_t i = 0; i < table1.size(); ++i) frequent[i] = take(table1[i]);
  };
  if (!table2.empty() && table1.size() * table2.size() <= 1024) {
    std::vector<bool> used(table2.size(), false);
    mark([&](const TableRow& row) {
      for (size_t j = 0; j < table2.size(); ++j) {
        if (used[j] || table2[j].caption != row.caption || table2[j].word != row.word) continue;
        used[j] = true;
        return true;
      }
      return false;
    });
  } else if (!table2.empty()) {
    // A caption holds only digits, so caption, blank, word names a row unambiguously.
    auto row_key = [](const TableRow& row) { return row.caption + ' ' + row.word; };
    std::unordered_map<std::string, size_t> in_table2;
    for (const TableRow& row : table2) ++in_table2[row_key(row)];
    mark([&](const TableRow& row) {
      const auto found = in_table2.find(row_key(row));
      if (found == in_table2.end() || found->second == 0) return false;
      --found->second;
      return true;
    });
  }
  std::vector<KeywordRow> rows;
  rows.reserve(table1.size());
  for (size_t i : OrderByCountThenWord(counts, words, collator)) {
    rows.push_back(KeywordRow{counts[i], table1[i].word, frequent[i]});
  }
  return rows;
}

void AppendKeywordRowsTsv(std::string& out, std::string_view path, const std::vector<KeywordRow>& rows,
                          const CodePage& code_page) {
  std::string escaped_path;
  AppendTsvField(escaped_path, path, code_page);
  for (const KeywordRow& row : rows) {
    out += escaped_path;
    out += '\t';
    out += std::to_string(row.count);
    out += '\t';
    AppendTsvField(out, row.word, code_page);
    out += row.frequent ? "\t1\n" : "\t0\n";
  }
}

}  // namespace keyw
