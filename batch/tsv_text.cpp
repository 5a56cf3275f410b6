#include "batch/tsv_text.h"

#include <charconv>
#include <unordered_map>

#include "platform/code_page.h"
#include "platform/collation.h"

namespace keyw {

void AppendTsvField(std::string& out, std::string_view text, const CodePage& code_page) {
  // Escaped after decoding: in UTF-8 a byte below 0x80 is always its ASCII character,
  // which is not so in every multi-byte code page.
  const std::string utf8 = code_page.ToUtf8(text);
  for (const char c : utf8) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
}

std::string CorpusTsv(const std::vector<CorpusWord>& words, const CodePage& code_page) {
  std::string out = "word\tcount\tfiles\n";
  out.reserve(words.size() * 24);
  for (const CorpusWord& word : words) {
    AppendTsvField(out, word.word, code_page);
    out += '\t';
    out += std::to_string(word.count);
    out += '\t';
    out += std::to_string(word.files);
    out += '\n';
  }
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
  // A caption holds only digits, so caption, blank, word names a row unambiguously.
  auto row_key = [](const TableRow& row) { return row.caption + ' ' + row.word; };
  std::unordered_map<std::string, size_t> in_table2;
  for (const TableRow& row : table2) ++in_table2[row_key(row)];
  if (!in_table2.empty()) {
    for (size_t i = 0; i < table1.size(); ++i) {
      const auto found = in_table2.find(row_key(table1[i]));
      if (found != in_table2.end() && found->second > 0) {
        frequent[i] = true;
        --found->second;
      }
    }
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
