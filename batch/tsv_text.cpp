#include "batch/tsv_text.h"

#include <charconv>
#include <memory>
#include <unordered_map>

#include "platform/code_page.h"
#include "platform/collation.h"

namespace keyw {

void AppendTsvField(std::string& out, std::string_view text, const CodePage& code_page) {
  // Escaped after decoding: in UTF-8 a byte below 0x80 is always its ASCII character,
  // which is not so in every multi-byte code page. ASCII text in a UTF-8 code page is
  // its own UTF-8 and needs no decoding.
  std::string decoded;
  const std::string_view utf8 = code_page.AsUtf8(text, decoded);
  size_t start = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    std::string_view escape;
    switch (utf8[i]) {
      case '\\': escape = "\\\\"; break;
      case '\t': escape = "\\t"; break;
      case '\n': escape = "\\n"; break;
      case '\r': escape = "\\r"; break;
      default: continue;
    }
    out.append(utf8, start, i - start);
    out += escape;
    start = i + 1;
  }
  out.append(utf8, start);
}

namespace {

void AppendCorpusRow(std::string& out, std::string_view word, long long count, long long files,
                     const CodePage& code_page) {
  AppendTsvField(out, word, code_page);
  // The numbers written in place, with no string made for each.
  char number[24];
  out += '\t';
  out.append(number, static_cast<size_t>(std::to_chars(number, number + sizeof number, count).ptr - number));
  out += '\t';
  out.append(number, static_cast<size_t>(std::to_chars(number, number + sizeof number, files).ptr - number));
  out += '\n';
}

}  // namespace

std::string CorpusTsv(const OrderedCorpus& words, const CodePage& code_page) {
  std::string out = "word\tcount\tfiles\n";
  // Room for most lists at once (a large one is not copied as it grows); what is not
  // used is never touched.
  out.reserve(out.size() + words.WordBytes() + words.size() * 8);
  for (size_t i = 0; i < words.size(); ++i) {
    words.Prefetch(i + OrderedCorpus::kPrefetchAhead);
    const CorpusWordView word = words[i];
    AppendCorpusRow(out, word.word, word.count, word.files, code_page);
  }
  return out;
}

std::string CorpusTsv(const std::vector<CorpusWord>& words, const CodePage& code_page) {
  std::string out = "word\tcount\tfiles\n";
  for (const CorpusWord& word : words) AppendCorpusRow(out, word.word, word.count, word.files, code_page);
  return out;
}

std::string FixedNumber(double value, int decimals) {
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  if (error != std::errc()) return "0";
  std::string out(text, end);
  if (out.starts_with('-') && out.find_first_not_of("0.", 1) == std::string::npos) out.erase(0, 1);
  return out;
}

std::string VisibleCorpusTsv(const OrderedCorpus& words, const std::vector<double>& dispersions,
                             long long corpus_words) {
  std::string out = "word\tcount\tfiles\tper_million\tdispersion\n";
  out.reserve(words.size() * 40);
  for (size_t i = 0; i < words.size(); ++i) {
    words.Prefetch(i + OrderedCorpus::kPrefetchAhead);
    const CorpusWordView word = words[i];
    AppendTsvField(out, word.word, CodePage::Utf8());
    out += '\t';
    out += std::to_string(word.count);
    out += '\t';
    out += std::to_string(word.files);
    out += '\t';
    out += FixedNumber(corpus_words == 0 ? 0 : static_cast<double>(word.count) * 1e6 / static_cast<double>(corpus_words), 2);
    out += '\t';
    out += FixedNumber(i < dispersions.size() ? dispersions[i] : 0, 4);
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
