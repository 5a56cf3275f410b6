#include "batch/corpus.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <utility>

#include "analysis/keyword_selection.h"
#include "platform/collation.h"
#include "platform/seeded_hash.h"

namespace keyw {

namespace {

// Where a word's slot search begins, and the part of the hash its slot keeps.
inline size_t SlotOf(uint64_t hash, size_t mask) { return static_cast<size_t>(hash) & mask; }
inline uint32_t TagOf(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }

// Whether a table of `slots` slots must grow before it takes `words` words.
inline bool TooFull(size_t words, size_t slots) { return words * 4 > slots * 3; }

}  // namespace

// key: the word's sort key when the caller has it (it is moved in for a new word);
// otherwise collator makes it.
CorpusWord& CorpusCounter::Find(std::string&& word, uint64_t hash, std::string* key, const Collator* collator) {
  if (TooFull(words_.size() + 1, slots_.size())) Grow();
  const size_t mask = slots_.size() - 1;
  const uint32_t tag = TagOf(hash);
  for (size_t at = SlotOf(hash, mask);; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (slot.index_plus_one == 0) {
      if (words_.size() >= UINT32_MAX) throw std::length_error("too many distinct words");
      keys_.emplace_back();
      if (key != nullptr) {
        keys_.back() = std::move(*key);
      } else {
        collator->SortKey(word, keys_.back());
      }
      words_.push_back(CorpusWord{std::move(word), 0, 0});
      slot = Slot{tag, static_cast<uint32_t>(words_.size())};
      return words_.back();
    }
    if (slot.tag == tag && words_[slot.index_plus_one - 1].word == word) return words_[slot.index_plus_one - 1];
  }
}

void CorpusCounter::Reserve(size_t words) {
  if (!TooFull(words, slots_.size())) return;
  size_t slots = std::max<size_t>(slots_.size(), 1024);
  while (TooFull(words, slots)) slots *= 2;
  Grow(slots);
}

void CorpusCounter::Grow() { Grow(slots_.empty() ? 1024 : slots_.size() * 2); }

void CorpusCounter::Grow(size_t slots) {
  // The slots keep only half of each hash: the words are hashed again to be placed.
  slots_.assign(slots, Slot{});
  const size_t mask = slots_.size() - 1;
  for (size_t i = 0; i < words_.size(); ++i) {
    const uint64_t hash = SeededHash(words_[i].word);
    size_t at = SlotOf(hash, mask);
    while (slots_[at].index_plus_one != 0) at = (at + 1) & mask;
    slots_[at] = Slot{TagOf(hash), static_cast<uint32_t>(i + 1)};
  }
}

CorpusWord* CorpusCounter::Existing(std::string_view word, uint64_t hash) {
  if (slots_.empty()) return nullptr;
  const size_t mask = slots_.size() - 1;
  const uint32_t tag = TagOf(hash);
  for (size_t at = SlotOf(hash, mask);; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.index_plus_one == 0) return nullptr;
    if (slot.tag == tag && words_[slot.index_plus_one - 1].word == word) return &words_[slot.index_plus_one - 1];
  }
}

CorpusWord& CorpusCounter::Find(std::string_view word, uint64_t hash, const Collator& collator) {
  if (CorpusWord* found = Existing(word, hash)) return *found;
  return Find(std::string(word), hash, nullptr, &collator);
}

void CorpusCounter::AddFile(const WordCounts& counts, const Collator& collator) {
  // A large tree's table is far larger than the processor's caches, so a look-up waits
  // for memory twice: for its slot, then for the word the slot names. The file's words
  // are all known at once, so the slots of the words a few places ahead are fetched
  // while this one is looked up, and the words of the slots fetched before that.
  const GrowingArray<WordCounts::Distinct>& distinct = counts.InFirstOccurrenceOrder();
  const size_t n = distinct.size();
  while (TooFull(words_.size() + n, slots_.size())) Grow();
  hashes_.resize(n);
  for (size_t i = 0; i < n; ++i) hashes_[i] = SeededHash(distinct[i].word());
  constexpr size_t kSlotsAhead = 16;
  constexpr size_t kWordsAhead = 8;
  const size_t mask = slots_.size() - 1;
  for (size_t i = 0; i < n; ++i) {
    if (i + kSlotsAhead < n) __builtin_prefetch(&slots_[SlotOf(hashes_[i + kSlotsAhead], mask)]);
    if (i + kWordsAhead < n) {
      const uint64_t ahead = hashes_[i + kWordsAhead];
      const Slot& slot = slots_[SlotOf(ahead, mask)];
      if (slot.index_plus_one != 0 && slot.tag == TagOf(ahead)) __builtin_prefetch(&words_[slot.index_plus_one - 1]);
    }
    CorpusWord& word = Find(distinct[i].word(), hashes_[i], collator);
    word.count += static_cast<long long>(counts.Count(distinct[i]));
    word.files += 1;
  }
}

void CorpusCounter::AddTotals(CorpusWord&& word, const Collator& collator) {
  const uint64_t hash = SeededHash(word.word);
  CorpusWord& counted = Find(std::move(word.word), hash, nullptr, &collator);
  counted.count += word.count;
  counted.files += word.files;
}

void CorpusCounter::AddTotals(std::string_view word, long long count, long long files, std::string_view key) {
  const uint64_t hash = SeededHash(word);
  CorpusWord* counted = Existing(word, hash);
  if (counted == nullptr) {
    std::string new_key(key);
    counted = &Find(std::string(word), hash, &new_key, nullptr);
  }
  counted->count += count;
  counted->files += files;
}

void CorpusCounter::Merge(CorpusCounter& other) {
  if (words_.empty()) {
    words_.swap(other.words_);
    keys_.swap(other.keys_);
    slots_.swap(other.slots_);
  } else {
    for (size_t i = 0; i < other.words_.size(); ++i) {
      const uint64_t hash = SeededHash(other.words_[i].word);
      CorpusWord& ours = Find(std::move(other.words_[i].word), hash, &other.keys_[i], nullptr);
      ours.count += other.words_[i].count;
      ours.files += other.words_[i].files;
    }
  }
  other.words_.clear();
  other.keys_.clear();
  other.slots_.clear();
}

std::vector<CorpusWord> CorpusCounter::TakeOrdered(std::vector<std::string>* ordered_keys) {
  std::vector<CorpusWord> words = std::move(words_);
  std::vector<std::string> keys = std::move(keys_);
  words_.clear();
  keys_.clear();
  slots_.clear();
  // The sort compares entries that lie side by side, each with the first 8 bytes of its
  // key as a number, so that most comparisons touch neither the key nor the word.
  struct Entry {
    long long count;
    uint64_t key_head;  // the key's first 8 bytes, big-endian, zero-filled
    uint32_t index;
  };
  std::vector<Entry> entries(words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    uint64_t head = 0;
    for (size_t b = 0; b < 8; ++b) {
      head = (head << 8) | (b < keys[i].size() ? static_cast<unsigned char>(keys[i][b]) : 0);
    }
    entries[i] = Entry{words[i].count, head, static_cast<uint32_t>(i)};
  }
  std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    if (a.count != b.count) return a.count > b.count;
    if (a.key_head != b.key_head) return a.key_head < b.key_head;
    if (const int c = keys[a.index].compare(keys[b.index]); c != 0) return c < 0;
    return words[a.index].word < words[b.index].word;
  });
  std::vector<CorpusWord> ordered;
  ordered.reserve(words.size());
  for (const Entry& entry : entries) ordered.push_back(std::move(words[entry.index]));
  if (ordered_keys != nullptr) {
    ordered_keys->clear();
    ordered_keys->reserve(keys.size());
    for (const Entry& entry : entries) ordered_keys->push_back(std::move(keys[entry.index]));
  }
  return ordered;
}

std::vector<size_t> OrderByCountThenWord(const std::vector<long long>& counts,
                                         const std::vector<std::string_view>& words, const Collator& collator) {
  // Counts first: in a file's table most counts are told apart by the count alone. Only
  // the words of a count that several share take sort keys, all of them at once and
  // packed in one buffer; the collator remembers keys across calls, since the files of a
  // tree share most of their words.
  std::vector<size_t> order(words.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return counts[a] > counts[b]; });
  std::vector<std::string_view> tied;
  std::string keys;
  std::vector<size_t> ends;
  std::vector<uint32_t> by_key;
  std::vector<size_t> placed;
  for (size_t begin = 0; begin < order.size();) {
    size_t end = begin + 1;
    while (end < order.size() && counts[order[end]] == counts[order[begin]]) ++end;
    if (end - begin > 1) {
      tied.clear();
      for (size_t k = begin; k < end; ++k) tied.push_back(words[order[k]]);
      keys.clear();
      ends.clear();
      collator.AppendRememberedSortKeys(tied, keys, ends);
      auto key = [&](uint32_t i) {
        const size_t from = i == 0 ? 0 : ends[i - 1];
        return std::string_view(keys).substr(from, ends[i] - from);
      };
      by_key.resize(tied.size());
      std::iota(by_key.begin(), by_key.end(), uint32_t{0});
      std::sort(by_key.begin(), by_key.end(), [&](uint32_t a, uint32_t b) {
        if (const int c = key(a).compare(key(b)); c != 0) return c < 0;
        return tied[a] < tied[b];
      });
      placed.assign(order.begin() + static_cast<std::ptrdiff_t>(begin), order.begin() + static_cast<std::ptrdiff_t>(end));
      for (size_t k = 0; k < by_key.size(); ++k) order[begin + k] = placed[by_key[k]];
    }
    begin = end;
  }
  return order;
}

}  // namespace keyw
