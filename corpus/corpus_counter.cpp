#include "corpus/corpus_counter.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "analysis/word_counts.h"
#include "platform/byte_coding.h"
#include "platform/collation.h"
#include "platform/seeded_hash.h"

namespace keyw {

namespace {

// Where a word's slot search begins, and the part of the hash its slot keeps.
inline size_t SlotOf(uint64_t hash, size_t mask) { return static_cast<size_t>(hash) & mask; }
inline uint32_t TagOf(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }

// Whether a table of `slots` slots must grow before it takes `words` words.
inline bool TooFull(size_t words, size_t slots) { return words * 4 > slots * 3; }

// The word whose length (LEB128) begins at `at` in bytes.
inline std::string_view WordIn(const GrowingArray<char>& bytes, uint64_t at) {
  const char* p = &bytes[at];
  const uint64_t size = DecodeLength(&p);
  return {p, size};
}

// a + b, or std::overflow_error when the sum is past the largest count.
inline long long CheckedSum(long long a, long long b) {
  long long sum;
  if (__builtin_add_overflow(a, b, &sum)) throw std::overflow_error("a corpus total past 2^63 - 1");
  return sum;
}

// An entry's count and files, wherever they are held.
inline std::pair<long long, long long> TotalsOf(const CorpusEntry& entry, const LargeCorpusTotals& large) {
  if (entry.count == CorpusEntry::kHeldApart) return large.at(entry.at);
  return {entry.count, entry.files};
}

// A corpus word as TakeOrderedCorpus sorts it, in the place of its entry.
struct Record {
  uint64_t key_head;  // the word's sort key's first 8 bytes, big-endian, zero-filled
  uint32_t count;     // the entry's (kHeldApart: held apart)
  uint32_t index;     // of the entry
};
static_assert(sizeof(Record) == sizeof(CorpusEntry) && std::is_trivially_copyable_v<Record>);

// Byte `digit` of a record's order: four bytes of the count, largest first, inverted so
// that larger counts come first, then the eight of the key head.
constexpr int kRecordDigits = 12;
inline unsigned RecordDigit(const Record& r, int digit) {
  if (digit < 4) return (~r.count >> (8 * (3 - digit))) & 0xFF;
  return static_cast<unsigned>(r.key_head >> (8 * (11 - digit))) & 0xFF;
}

inline bool RecordBefore(const Record& a, const Record& b) {
  if (a.count != b.count) return a.count > b.count;
  return a.key_head < b.key_head;
}

// Sorts records whose counts are all held within (none kHeldApart) by count descending,
// then key head, in place: a radix sort on the bytes of that order from the first
// (American flag sort), which moves each record once a byte where std::sort compares it
// some log2(n) times; a byte that every record of a stretch shares costs one reading
// and no moves. Short stretches go to std::sort.
void SortRecords(Record* first, Record* last, int digit) {
  constexpr ptrdiff_t kShort = 64;
  while (last - first > kShort && digit < kRecordDigits) {
    size_t counts[256] = {};
    for (const Record* r = first; r != last; ++r) ++counts[RecordDigit(*r, digit)];
    if (counts[RecordDigit(*first, digit)] == static_cast<size_t>(last - first)) {
      ++digit;
      continue;
    }
    Record* starts[256];
    Record* ends[256];
    Record* at = first;
    for (int b = 0; b < 256; ++b) {
      starts[b] = at;
      at += counts[b];
      ends[b] = at;
    }
    // Each record is swapped into the next free place of its bucket until the record
    // that lands in its hand belongs where it stands.
    for (int b = 0; b < 256; ++b) {
      while (starts[b] != ends[b]) {
        Record held = *starts[b];
        unsigned to = RecordDigit(held, digit);
        while (to != static_cast<unsigned>(b)) {
          std::swap(held, *starts[to]++);
          to = RecordDigit(held, digit);
        }
        *starts[b]++ = held;
      }
    }
    Record* bucket = first;
    for (int b = 0; b < 256; ++b) {
      Record* const end = bucket + counts[b];
      if (counts[b] > 1) SortRecords(bucket, end, digit + 1);
      bucket = end;
    }
    return;
  }
  if (last - first > 1) std::sort(first, last, RecordBefore);
}

}  // namespace

CorpusWordView OrderedCorpus::operator[](size_t i) const {
  const CorpusEntry& entry = entries_[i];
  const auto [count, files] = TotalsOf(entry, large_);
  return {WordIn(bytes_, entry.at), count, files};
}

void CorpusCounter::AddTo(size_t index, long long count, long long files) {
  if (count < 0 || files < 0) throw std::invalid_argument("a negative corpus total");
  CorpusEntry& entry = entries_[index];
  if (entry.count != CorpusEntry::kHeldApart) {
    const uint64_t new_count = uint64_t{entry.count} + static_cast<uint64_t>(count);
    const uint64_t new_files = uint64_t{entry.files} + static_cast<uint64_t>(files);
    if (new_count < CorpusEntry::kHeldApart && new_files < CorpusEntry::kHeldApart) {
      entry.count = static_cast<uint32_t>(new_count);
      entry.files = static_cast<uint32_t>(new_files);
      return;
    }
  }
  const auto [old_count, old_files] = TotalsOf(entry, large_);
  const std::pair<long long, long long> sums{CheckedSum(old_count, count), CheckedSum(old_files, files)};
  large_[entry.at] = sums;
  entry.count = CorpusEntry::kHeldApart;
  entry.files = CorpusEntry::kHeldApart;
}

std::string_view CorpusCounter::WordAt(uint64_t at) const { return WordIn(bytes_, at); }

size_t CorpusCounter::Append(std::string_view word) {
  if (entries_.size() >= UINT32_MAX) throw std::length_error("too many distinct words");
  char length[kMaxLengthBytes];
  const size_t n = EncodeLength(length, word.size());
  const uint64_t at = bytes_.size();
  bytes_.append(length, n);
  bytes_.append(word.data(), word.size());
  entries_.push_back(CorpusEntry{at, 0, 0});
  return entries_.size() - 1;
}

size_t CorpusCounter::Find(std::string_view word, uint64_t hash) {
  const size_t mask = slots_.size() - 1;
  const uint32_t tag = TagOf(hash);
  for (size_t at = SlotOf(hash, mask);; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (slot.index_plus_one == 0) {
      const size_t index = Append(word);
      slot = Slot{tag, static_cast<uint32_t>(index + 1)};
      return index;
    }
    if (slot.tag == tag && WordAt(entries_[slot.index_plus_one - 1].at) == word) return slot.index_plus_one - 1;
  }
}

// Makes the table (when there is none yet) and its room for more_words words more.
void CorpusCounter::Index(size_t more_words) {
  const size_t words = entries_.size() + more_words;
  if (!slots_.empty() && !TooFull(words, slots_.size())) return;
  size_t slots = std::max<size_t>(slots_.size(), 1024);
  while (TooFull(words, slots)) slots *= 2;
  Grow(slots);
}

void CorpusCounter::Reserve(size_t words) { Index(words > entries_.size() ? words - entries_.size() : 0); }

void CorpusCounter::Grow(size_t slots) {
  // The slots keep only half of each hash: the words are hashed again to be placed.
  std::vector<Slot>().swap(slots_);
  slots_.assign(slots, Slot{});
  const size_t mask = slots_.size() - 1;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const uint64_t hash = SeededHash(WordAt(entries_[i].at));
    size_t at = SlotOf(hash, mask);
    while (slots_[at].index_plus_one != 0) at = (at + 1) & mask;
    slots_[at] = Slot{TagOf(hash), static_cast<uint32_t>(i + 1)};
  }
}

void CorpusCounter::AddFile(const WordCounts& counts) {
  const GrowingArray<WordCounts::Distinct>& distinct = counts.InFirstOccurrenceOrder();
  const size_t n = distinct.size();
  if (entries_.empty() && slots_.empty()) {
    // The file's words are distinct: they are taken as they come, with no table.
    for (size_t i = 0; i < n; ++i) {
      AddTo(Append(distinct[i].word()), static_cast<long long>(counts.Count(distinct[i])), 1);
    }
    return;
  }
  // A large tree's table is far larger than the processor's caches, so a look-up waits
  // for memory three times: for its slot, its entry, then its word. The file's words are
  // all known at once, so the slots of the words a few places ahead are fetched while
  // this one is looked up, and the entries and words of the slots fetched before that.
  Index(n);
  hashes_.resize(n);
  for (size_t i = 0; i < n; ++i) hashes_[i] = SeededHash(distinct[i].word());
  constexpr size_t kSlotsAhead = 16;
  constexpr size_t kEntriesAhead = 8;
  constexpr size_t kWordsAhead = 4;
  const size_t mask = slots_.size() - 1;
  for (size_t i = 0; i < n; ++i) {
    if (i + kSlotsAhead < n) __builtin_prefetch(&slots_[SlotOf(hashes_[i + kSlotsAhead], mask)]);
    if (i + kEntriesAhead < n) {
      const uint64_t ahead = hashes_[i + kEntriesAhead];
      const Slot& slot = slots_[SlotOf(ahead, mask)];
      if (slot.index_plus_one != 0 && slot.tag == TagOf(ahead)) __builtin_prefetch(&entries_[slot.index_plus_one - 1]);
    }
    if (i + kWordsAhead < n) {
      const uint64_t ahead = hashes_[i + kWordsAhead];
      const Slot& slot = slots_[SlotOf(ahead, mask)];
      if (slot.index_plus_one != 0 && slot.tag == TagOf(ahead)) {
        __builtin_prefetch(&bytes_[entries_[slot.index_plus_one - 1].at]);
      }
    }
    AddTo(Find(distinct[i].word(), hashes_[i]), static_cast<long long>(counts.Count(distinct[i])), 1);
  }
}

void CorpusCounter::AddTotals(std::string_view word, long long count, long long files) {
  Index(1);
  AddTo(Find(word, SeededHash(word)), count, files);
}

void CorpusCounter::Merge(CorpusCounter& other) {
  if (entries_.empty()) {
    bytes_.swap(other.bytes_);
    entries_.swap(other.entries_);
    large_.swap(other.large_);
    slots_.swap(other.slots_);
  } else {
    Index(other.entries_.size());
    for (size_t i = 0; i < other.entries_.size(); ++i) {
      const CorpusEntry& theirs = other.entries_[i];
      const std::string_view word = other.WordAt(theirs.at);
      const auto [count, files] = TotalsOf(theirs, other.large_);
      AddTo(Find(word, SeededHash(word)), count, files);
    }
  }
  other.bytes_.clear();
  other.entries_.clear();
  LargeCorpusTotals().swap(other.large_);
  std::vector<Slot>().swap(other.slots_);
}

void CorpusCounter::MergeFile(CorpusCounter& other) {
  for (size_t i = 0; i < other.entries_.size(); ++i) {
    CorpusEntry& entry = other.entries_[i];
    if (entry.count != CorpusEntry::kHeldApart) {
      entry.files = 1;
    } else {
      other.large_.at(entry.at).second = 1;
    }
  }
  Merge(other);
}

OrderedCorpus CorpusCounter::TakeOrderedCorpus(const Collator& collator) {
  return TakeOrderedBy([&](std::string_view word, std::string& key) { collator.SortKey(word, key); });
}

OrderedCorpus CorpusCounter::TakeInCountAndByteOrder() {
  return TakeOrderedBy([](std::string_view word, std::string& key) { key.assign(word); });
}

template <class KeyOf>
OrderedCorpus CorpusCounter::TakeOrderedBy(KeyOf key_of) {
  std::vector<Slot>().swap(slots_);
  std::vector<uint64_t>().swap(hashes_);
  GrowingArray<char> bytes = std::move(bytes_);
  GrowingArray<CorpusEntry> entries = std::move(entries_);
  LargeCorpusTotals large = std::move(large_);
  large_.clear();
  const size_t n = entries.size();
  if (n == 0) return {};
  // The order is sorted in 16-byte records that take the place of the entries: first the
  // count and the first 8 bytes of the word's sort key, which tell most words apart, so
  // that no key is held for every word. Words whose count and first key bytes tie are
  // then ordered among themselves by their whole keys, made once more, a stretch at a
  // time. Each record then becomes the entry it names, read from the old entries in any
  // order but written in turn, so the reads do not wait for one another.
  GrowingArray<Record> records;
  // The key's next 8 bytes, by the entry's index: words that tie on the first 8 bytes
  // mostly differ here, and then need no whole key.
  GrowingArray<uint64_t> second_heads;
  {
    std::string key;
    auto head_at = [&](size_t from) {
      uint64_t head = 0;
      for (size_t b = from; b < from + 8; ++b) {
        head = (head << 8) | (b < key.size() ? static_cast<unsigned char>(key[b]) : 0);
      }
      return head;
    };
    for (size_t i = 0; i < n; ++i) {
      key_of(WordIn(bytes, entries[i].at), key);
      records.push_back(Record{head_at(0), entries[i].count, static_cast<uint32_t>(i)});
      second_heads.push_back(head_at(8));
    }
  }
  auto count_of = [&](const Record& r) -> long long {
    return r.count != CorpusEntry::kHeldApart ? r.count : large.at(entries[r.index].at).first;
  };
  Record* const first = &records[0];
  {
    // The few words whose totals are held apart are sorted on their own and then
    // merged with the others.
    Record* const held_apart =
        std::partition(first, first + n, [](const Record& r) { return r.count != CorpusEntry::kHeldApart; });
    SortRecords(first, held_apart, 0);
    if (held_apart != first + n) {
      auto before = [&](const Record& a, const Record& b) {
        if (const long long ca = count_of(a), cb = count_of(b); ca != cb) return ca > cb;
        return a.key_head < b.key_head;
      };
      std::sort(held_apart, first + n, before);
      std::inplace_merge(first, held_apart, first + n, before);
    }
  }
  // The stretches that tie on count and key head, by the key's next bytes, then those
  // that tie there too by whole keys and then by bytes.
  std::vector<std::string> keys;
  std::vector<uint32_t> by_key;
  std::vector<Record> placed;
  auto second_head = [&](const Record& r) { return second_heads[r.index]; };
  for (size_t tie = 0; tie < n;) {
    size_t tie_end = tie + 1;
    while (tie_end < n && records[tie_end].key_head == records[tie].key_head &&
           count_of(records[tie_end]) == count_of(records[tie])) {
      ++tie_end;
    }
    if (tie_end - tie > 1) {
      std::sort(first + tie, first + tie_end,
                [&](const Record& a, const Record& b) { return second_head(a) < second_head(b); });
    }
    for (size_t begin = tie; begin < tie_end;) {
      size_t end = begin + 1;
      while (end < tie_end && second_head(records[end]) == second_head(records[begin])) ++end;
      if (end - begin > 1) {
        keys.resize(end - begin);
        for (size_t k = begin; k < end; ++k) {
          key_of(WordIn(bytes, entries[records[k].index].at), keys[k - begin]);
        }
        by_key.resize(end - begin);
        std::iota(by_key.begin(), by_key.end(), uint32_t{0});
        std::sort(by_key.begin(), by_key.end(), [&](uint32_t a, uint32_t b) {
          if (const int c = keys[a].compare(keys[b]); c != 0) return c < 0;
          return WordIn(bytes, entries[records[begin + a].index].at) <
                 WordIn(bytes, entries[records[begin + b].index].at);
        });
        placed.assign(first + begin, first + end);
        for (size_t k = 0; k < by_key.size(); ++k) records[begin + k] = placed[by_key[k]];
      }
      begin = end;
    }
    tie = tie_end;
  }
  std::vector<std::string>().swap(keys);
  second_heads.clear();
  constexpr size_t kAhead = 16;
  for (size_t k = 0; k < n; ++k) {
    if (k + kAhead < n) __builtin_prefetch(&entries[records[k + kAhead].index]);
    const CorpusEntry entry = entries[records[k].index];
    std::memcpy(&records[k], &entry, sizeof entry);
  }
  entries.clear();
  GrowingArray<CorpusEntry> ordered = std::move(records).Reinterpreted<CorpusEntry>();
  return OrderedCorpus(std::move(bytes), std::move(ordered), std::move(large));
}

std::vector<CorpusWord> CorpusCounter::TakeOrdered(std::vector<std::string>* ordered_keys) {
  const Collator& collator = Collator::Current();
  const OrderedCorpus corpus = TakeOrderedCorpus(collator);
  std::vector<CorpusWord> ordered;
  ordered.reserve(corpus.size());
  if (ordered_keys != nullptr) ordered_keys->assign(corpus.size(), std::string());
  for (size_t i = 0; i < corpus.size(); ++i) {
    const CorpusWordView word = corpus[i];
    ordered.push_back(CorpusWord{std::string(word.word), word.count, word.files});
    if (ordered_keys != nullptr) collator.SortKey(word.word, (*ordered_keys)[i]);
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
