// Counting and selection. Each distinct word is counted through a hash table; the
// count entries are then put in the collator's order through their sort keys, which
// are made once per distinct entry, and of entries with equal keys the one whose word
// came first in the word list stays, as a sorted list that drops duplicates keeps the
// entry added first.
#include "analysis/keyword_selection.h"

#include <algorithm>
#include <cstring>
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

void WordCounts::AddWord(std::string_view word) {
  ++total_;
  if (const auto it = index_of_.find(word); it != index_of_.end()) {
    ++distinct_[it->second].count;
    return;
  }
  const std::string_view stored = Store(word);
  index_of_.emplace(stored, distinct_.size());
  distinct_.push_back(Distinct{stored, 1});
}

std::string_view WordCounts::Store(std::string_view word) {
  constexpr size_t kBlockBytes = 64 * 1024;
  if (word.size() > block_left_) {
    const size_t size = std::max(kBlockBytes, word.size());
    blocks_.emplace_back(new char[size]);
    block_next_ = blocks_.back().get();
    block_left_ = size;
  }
  if (!word.empty()) std::memcpy(block_next_, word.data(), word.size());
  const std::string_view stored(block_next_, word.size());
  block_next_ += word.size();
  block_left_ -= word.size();
  return stored;
}

namespace {

std::string CountEntry(const WordCounts::Distinct& d) {
  std::string entry(d.word);
  entry.append(kEntrySeparator);
  entry.append(std::to_string(d.count));
  return entry;
}

// The selection pass over the count entries in the collator's order.
void Select(const WordCounts& counts, LineList& report_list, std::string& frequent_words,
            std::string_view current_file_path, const CodePage& code_page, const Collator& collator,
            Progress& progress, KeywordTables& tables) {
  const std::vector<WordCounts::Distinct>& distinct = counts.InFirstOccurrenceOrder();
  // Sort keys of the count entries, packed in one buffer.
  std::string keys;
  std::vector<size_t> key_ends;
  key_ends.reserve(distinct.size());
  std::string key;
  for (const WordCounts::Distinct& d : distinct) {
    collator.SortKey(CountEntry(d), key);
    keys.append(key);
    key_ends.push_back(keys.size());
  }
  const auto key_of = [&](size_t i) {
    const size_t begin = i == 0 ? 0 : key_ends[i - 1];
    return std::string_view(keys).substr(begin, key_ends[i] - begin);
  };
  std::vector<size_t> order(distinct.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Indexes stand in order of first occurrence, so a stable sort keeps the first of equal
  // keys in front.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key_of(a) < key_of(b); });
  order.erase(std::unique(order.begin(), order.end(), [&](size_t a, size_t b) { return key_of(a) == key_of(b); }),
              order.end());

  tables.ClearTable1();
  const size_t m = order.size();
  progress.SetMax(static_cast<long long>(m));
  std::string file_words;
  for (size_t k = 0; k < m; ++k) {
    progress.SetPosition(static_cast<long long>(k));
    progress.Pump();
    const WordCounts::Distinct& d = distinct[order[k]];
    const std::string entry = CountEntry(d);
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
}

}  // namespace

void CountAndSelect(LineList& word_list, LineList& report_list, std::string& frequent_words,
                    std::string_view current_file_path, const CodePage& code_page, const Collator& collator,
                    Progress& progress, KeywordTables& tables) {
  // The words move into a list of this run's own, so that what runs during the pumps
  // cannot pull them from under the loop.
  LineList words;
  words.Swap(word_list);
  const size_t n = words.Count();
  WordCounts counts;
  progress.SetMax(static_cast<long long>(n));
  for (size_t i = 0; i < n; ++i) {
    progress.SetPosition(static_cast<long long>(i));
    progress.Pump();
    counts.AddWord(words[i]);
  }
  Select(counts, report_list, frequent_words, current_file_path, code_page, collator, progress, tables);
  word_list.Clear();
}

void CountAndSelect(const WordCounts& counts, LineList& report_list, std::string& frequent_words,
                    std::string_view current_file_path, const CodePage& code_page, const Collator& collator,
                    Progress& progress, KeywordTables& tables) {
  progress.SetMax(counts.Total());
  for (long long i = 0; i < counts.Total(); ++i) {
    progress.SetPosition(i);
    progress.Pump();
  }
  Select(counts, report_list, frequent_words, current_file_path, code_page, collator, progress, tables);
}

}  // namespace keyw
