// Counting and selection. Each distinct word is counted once through a hash table; the
// count entries are then put in the collator's order through their sort keys, which
// are made once per distinct entry, and of entries with equal keys the one whose word
// came first in the word list stays, as a sorted list that drops duplicates keeps the
// entry added first.
#include "analysis/keyword_selection.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "analysis/text_form.h"
#include "platform/code_page.h"
#include "platform/collation.h"

namespace keyw {

std::string EntryWord(std::string_view entry) {
  const size_t separator = entry.find(kEntrySeparator);
  if (separator == std::string_view::npos) return {};
  return std::string(TrimText(entry.substr(0, separator)));
}

std::string EntryCount(std::string_view entry) {
  const size_t separator = entry.find(kEntrySeparator);
  // Without a separator the count is read from where it would begin after one at the
  // very start, as a 1-based "not found" position of 0 gives.
  const size_t from = separator == std::string_view::npos ? kEntrySeparator.size() - 1
                                                         : separator + kEntrySeparator.size();
  return std::string(TrimText(entry.substr(std::min(from, entry.size()))));
}

std::string FileNamePart(std::string_view path) {
  path = TrimText(path);
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

void CountAndSelect(LineList& word_list, LineList& report_list, std::string& frequent_words,
                    std::string_view current_file_path, const CodePage& code_page,
                    const Collator& collator, Progress& progress, KeywordTables& tables) {
  // The words move into a list of this run's own, so that the views below stay valid
  // whatever runs during the pumps.
  LineList words;
  words.Swap(word_list);

  struct Distinct {
    std::string_view word;
    long long count;
    size_t key_begin = 0, key_end = 0;
  };
  std::vector<Distinct> distinct;  // in order of first occurrence
  std::unordered_map<std::string_view, size_t> index_of;
  const size_t n = words.Count();
  index_of.reserve(std::min<size_t>(n, 1u << 20));

  progress.SetMax(static_cast<long long>(n));
  for (size_t i = 0; i < n; ++i) {
    progress.SetPosition(static_cast<long long>(i));
    progress.Pump();
    const auto [it, added] = index_of.try_emplace(words[i], distinct.size());
    if (added) {
      distinct.push_back(Distinct{words[i], 1});
    } else {
      ++distinct[it->second].count;
    }
  }
  index_of = {};

  // Sort keys of the count entries, packed in one buffer.
  std::string keys;
  std::string entry;
  std::string key;
  for (Distinct& d : distinct) {
    entry.assign(d.word);
    entry.append(kEntrySeparator);
    entry.append(std::to_string(d.count));
    collator.SortKey(entry, key);
    d.key_begin = keys.size();
    keys.append(key);
    d.key_end = keys.size();
  }
  const auto key_of = [&](const Distinct& d) {
    return std::string_view(keys).substr(d.key_begin, d.key_end - d.key_begin);
  };
  std::vector<size_t> order(distinct.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Indexes stand in order of first occurrence, so a stable sort keeps the first of equal
  // keys in front.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return key_of(distinct[a]) < key_of(distinct[b]); });
  order.erase(std::unique(order.begin(), order.end(),
                          [&](size_t a, size_t b) { return key_of(distinct[a]) == key_of(distinct[b]); }),
              order.end());

  tables.ClearTable1();
  const size_t m = order.size();
  progress.SetMax(static_cast<long long>(m));
  std::string file_words;
  for (size_t k = 0; k < m; ++k) {
    progress.SetPosition(static_cast<long long>(k));
    progress.Pump();
    const Distinct& d = distinct[order[k]];
    entry.assign(d.word);
    entry.append(kEntrySeparator);
    entry.append(std::to_string(d.count));
    const std::string word = EntryWord(entry);
    const std::string caption = EntryCount(entry);
    const bool long_word = code_page.HasMoreCharsThan(word, 3);
    if (d.count > 3) {
      tables.AddRow(1, caption, word);
      if (long_word) {
        file_words += ',';
        file_words += word;
      }
    }
    if (d.count > 10 && long_word) {
      tables.AddRow(2, caption, word);
      frequent_words += ',';
      frequent_words += word;
    }
  }

  std::string line = FileNamePart(current_file_path);
  line += kReportSeparator;
  line += file_words;
  report_list.Append(line);
  word_list.Clear();
}

}  // namespace keyw
