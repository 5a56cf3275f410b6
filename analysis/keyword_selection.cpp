// Counting and selection. Each distinct word is counted through a hash table; the
// count entries that can give a row are then put in the collator's order through their
// sort keys, and of entries with equal keys the one whose word came first in the word
// list stays, as a sorted list that drops duplicates keeps the entry added first.
#include "analysis/keyword_selection.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <numeric>
#include <vector>

#include "analysis/text_form.h"
#include "platform/code_page.h"
#include "platform/collation.h"
#include "platform/seeded_hash.h"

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

namespace {

void AppendCountEntry(std::string_view word, uint64_t count, std::string& entry) {
  entry.assign(word);
  entry.append(kEntrySeparator);
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, count);
  entry.append(digits, end);
}

// Texts packed in one buffer, one after another (the count entries, their sort keys).
struct PackedTexts {
  std::string bytes;
  std::vector<size_t> ends;
  std::string_view operator[](size_t i) const {
    const size_t begin = i == 0 ? 0 : ends[i - 1];
    return std::string_view(bytes).substr(begin, ends[i] - begin);
  }
};

}  // namespace

// Entries of equal counts are equal exactly when their words are, which the collator's
// equality classes tell; they are remembered across files, since most words come back
// in the next file.
long long LowCountEntries(const WordCounts& counts, const Collator& collator) {
  const GrowingArray<WordCounts::Distinct>& distinct = counts.InFirstOccurrenceOrder();
  constexpr size_t kRememberedWords = size_t{1} << 20;
  // A page of more words than are remembered would fill the memory of classes with a
  // sort key per word, many times its own size, and only to forget them at the next file.
  if (distinct.size() > kRememberedWords) {
    size_t low = 0;
    for (const WordCounts::Distinct& d : distinct) low += d.count <= 3 ? 1 : 0;
    if (low > kRememberedWords) return LowCountEntriesUnremembered(counts, collator);
  }
  collator.ForgetEqualityClassesOver(kRememberedWords);
  // Which (count, class) pairs this call has seen: a stamp per class and count, so that
  // nothing is sorted or cleared between files. The classes are the thread's collator's.
  thread_local std::vector<uint64_t> seen[4];
  thread_local uint64_t stamp = 0;
  ++stamp;
  long long entries = 0;
  for (const WordCounts::Distinct& d : distinct) {
    if (d.count > 3) continue;  // a count held apart is past 3 too
    const uint32_t id = collator.EqualityClass(d.word());
    std::vector<uint64_t>& of_count = seen[d.count];
    if (id >= of_count.size()) of_count.resize(std::max<size_t>(id + 1, of_count.size() * 2), 0);
    if (of_count[id] != stamp) {
      of_count[id] = stamp;
      ++entries;
    }
  }
  return entries;
}

namespace {

// Sorts hashes in place: first into 256 runs by their top byte, a pass that moves each
// hash once, then each run on its own, which fits in a cache where the whole does not.
void SortHashes(std::vector<uint64_t>& hashes) {
  constexpr int kShift = 56;
  size_t begin[257] = {};
  for (const uint64_t h : hashes) ++begin[(h >> kShift) + 1];
  for (int b = 0; b < 256; ++b) begin[b + 1] += begin[b];
  size_t next[256];
  std::copy(begin, begin + 256, next);
  // Each hash is swapped into the next free place of its run until the place in hand
  // holds a hash of its own run.
  for (int b = 0; b < 256; ++b) {
    while (next[b] < begin[b + 1]) {
      uint64_t h = hashes[next[b]];
      for (size_t run = h >> kShift; run != static_cast<size_t>(b); run = h >> kShift) std::swap(h, hashes[next[run]++]);
      hashes[next[b]++] = h;
    }
  }
  for (int b = 0; b < 256; ++b) {
    std::sort(hashes.begin() + static_cast<std::ptrdiff_t>(begin[b]), hashes.begin() + static_cast<std::ptrdiff_t>(begin[b + 1]));
  }
}

}  // namespace

long long LowCountEntriesUnremembered(const WordCounts& counts, const Collator& collator) {
  const GrowingArray<WordCounts::Distinct>& distinct = counts.InFirstOccurrenceOrder();
  // Entries are equal when their counts and sort keys are. Each gets a hash of both;
  // entries of different hashes differ, and only the hashes that more than one entry
  // has are looked at again, through their keys. So a word costs 8 bytes, and a
  // second making of keys is needed only for words whose hashes are shared, almost
  // always because their keys are.
  std::string key;
  const auto entry_hash = [&](const WordCounts::Distinct& d) {
    collator.SortKey(d.word(), key);
    return SeededHash(key) + d.count;
  };
  std::vector<uint64_t> hashes;
  for (const WordCounts::Distinct& d : distinct) {
    if (d.count <= 3) hashes.push_back(entry_hash(d));
  }
  SortHashes(hashes);
  long long entries = 0;
  std::vector<uint64_t> shared;  // hashes of more than one entry, ascending
  for (size_t i = 0; i < hashes.size();) {
    size_t j = i + 1;
    while (j < hashes.size() && hashes[j] == hashes[i]) ++j;
    if (j - i > 1) {
      shared.push_back(hashes[i]);
    } else {
      ++entries;
    }
    i = j;
  }
  hashes = std::vector<uint64_t>();
  if (shared.empty()) return entries;

  // The entries of shared hashes, with their keys: each distinct (hash, count, key) is
  // one entry.
  struct Shared {
    uint64_t hash;
    uint32_t count;
    std::string key;
    auto operator<=>(const Shared&) const = default;
  };
  std::vector<Shared> of_shared;
  for (const WordCounts::Distinct& d : distinct) {
    if (d.count > 3) continue;
    const uint64_t hash = entry_hash(d);
    if (std::binary_search(shared.begin(), shared.end(), hash)) of_shared.push_back(Shared{hash, d.count, key});
  }
  std::sort(of_shared.begin(), of_shared.end());
  entries += static_cast<long long>(std::unique(of_shared.begin(), of_shared.end()) - of_shared.begin());
  return entries;
}

namespace {

// The selection pass over the count entries in the collator's order. Only entries
// counted more than 3 times can give a row, a file word or a frequent word, and two
// entries that the collator orders equal have equal counts (what follows the word is the
// separator and digits), so only those entries take sort keys; the others are counted
// for the progress bar's range when a progress bar is shown.
void Select(const WordCounts& counts, LineList& report_list, std::string& frequent_words,
            std::string_view current_file_path, const CodePage& code_page, const Collator& collator,
            Progress& progress, KeywordTables& tables) {
  const GrowingArray<WordCounts::Distinct>& distinct = counts.InFirstOccurrenceOrder();
  std::vector<uint32_t> order;
  for (uint32_t i = 0; i < distinct.size(); ++i) {
    if (distinct[i].count > 3) order.push_back(i);
  }
  PackedTexts keys;
  {
    // Most (word, count) entries come back file after file: their keys are remembered.
    PackedTexts entries;
    std::string entry;
    entries.ends.reserve(order.size());
    for (const uint32_t i : order) {
      AppendCountEntry(distinct[i].word(), counts.Count(distinct[i]), entry);
      entries.bytes += entry;
      entries.ends.push_back(entries.bytes.size());
    }
    std::vector<std::string_view> texts(order.size());
    for (size_t k = 0; k < texts.size(); ++k) texts[k] = entries[k];
    keys.ends.reserve(order.size());
    collator.AppendRememberedSortKeys(texts, keys.bytes, keys.ends);
  }
  // Positions into `order`, sorted by key; indexes stand in order of first occurrence,
  // so a stable sort keeps the first of equal keys in front.
  std::vector<uint32_t> by_key(order.size());
  std::iota(by_key.begin(), by_key.end(), uint32_t{0});
  std::stable_sort(by_key.begin(), by_key.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
  by_key.erase(std::unique(by_key.begin(), by_key.end(), [&](uint32_t a, uint32_t b) { return keys[a] == keys[b]; }),
               by_key.end());

  tables.ClearTable1();
  const long long selected = static_cast<long long>(by_key.size());
  const long long m = progress.Shown() ? selected + LowCountEntries(counts, collator) : selected;
  progress.SetMax(m);
  std::string file_words;
  char caption[24];
  long long next_row = 0;
  for (long long k = 0; k < m; ++k) {
    progress.SetPosition(k);
    progress.Pump();
    // The rows come in as the position moves through the range.
    for (; next_row < selected && next_row * m <= k * selected; ++next_row) {
      const WordCounts::Distinct& d = distinct[order[by_key[static_cast<size_t>(next_row)]]];
      const std::string_view word = TrimText(d.word());
      const uint64_t count = counts.Count(d);
      const auto [caption_end, ec] = std::to_chars(caption, caption + sizeof caption, count);
      const std::string_view count_text(caption, static_cast<size_t>(caption_end - caption));
      const bool long_word = code_page.HasMoreCharsThan(word, 3);
      tables.AddRow(1, count_text, word);
      if (long_word) {
        file_words += ',';
        file_words += word;
      }
      if (count > 10 && long_word) {
        tables.AddRow(2, count_text, word);
        frequent_words += ',';
        frequent_words += word;
      }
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
  const long long total = counts.Total();
  progress.SetMax(total);
  if (progress.Shown()) {
    // A position per word, but at most about a million of them: a page whose fragments
    // overlap counts far more words than it holds bytes. The last position is exact.
    const long long step = std::max<long long>(1, total >> 20);
    for (long long i = 0; i < total; i += step) {
      progress.SetPosition(i);
      progress.Pump();
    }
    if (total > 0) progress.SetPosition(total - 1);
  }
  Select(counts, report_list, frequent_words, current_file_path, code_page, collator, progress, tables);
}

}  // namespace keyw
