// The corpus word list of a batch run: every word as the counting sees it, with its
// total count over all analysed files and the number of files it occurs in, and the
// order that the corpus list, the keyword rows and the report page share.
//
// Files are added in any order, on any number of counters that are merged at the end:
// totals are sums, and the order is total (count, collation, bytes), so the result does
// not depend on how the work was spread over threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "analysis/word_counts.h"
#include "platform/large_memory.h"

namespace keyw {

class Collator;

struct CorpusWord {
  std::string word;      // exactly as counted: untrimmed, in the code page
  long long count = 0;   // occurrences in all files
  long long files = 0;   // files it occurs in
  bool operator==(const CorpusWord&) const = default;
};

// A corpus word as OrderedCorpus holds it; word lives as long as the corpus.
struct CorpusWordView {
  std::string_view word;
  long long count = 0;
  long long files = 0;
};

// Where a corpus word's bytes lie in the counter's one buffer, and its totals. Totals of
// 32 bits serve all but the most frequent words of the largest trees; a word whose
// count or files pass them has both held apart (kHeldApart), by `at`.
struct CorpusEntry {
  static constexpr uint32_t kHeldApart = UINT32_MAX;
  uint64_t at = 0;  // in the buffer: the word's length (LEB128), then its bytes
  uint32_t count = 0;
  uint32_t files = 0;
};
using LargeCorpusTotals = std::unordered_map<uint64_t, std::pair<long long, long long>>;  // by CorpusEntry::at

// Every counted word in corpus order, as CorpusCounter::TakeOrderedCorpus leaves them:
// the words' bytes lie back to back in one buffer, so that a distinct word costs its
// bytes and one 16-byte entry, not a string object and a block of the heap.
class OrderedCorpus {
 public:
  OrderedCorpus() = default;
  OrderedCorpus(GrowingArray<char> bytes, GrowingArray<CorpusEntry> entries, LargeCorpusTotals large)
      : bytes_(std::move(bytes)), entries_(std::move(entries)), large_(std::move(large)) {}

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  CorpusWordView operator[](size_t i) const;
  CorpusWordView front() const { return (*this)[0]; }
  // Asks for word i's bytes ahead of reading them: in corpus order the words lie far
  // apart, so a reader in order asks a few words ahead. Always inlined: GCC takes a
  // function whose one effect is a prefetch for one without effects, and drops its calls.
  [[gnu::always_inline]] void Prefetch(size_t i) const {
    if (i < size()) __builtin_prefetch(&bytes_[entries_[i].at]);
  }
  static constexpr size_t kPrefetchAhead = 8;
  // Leaves out every word for which leave_out(CorpusWordView) is true; the rest keep
  // their order.
  template <class Predicate>
  void LeaveOut(Predicate leave_out) {
    size_t kept = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (leave_out((*this)[i])) continue;
      entries_[kept++] = entries_[i];
    }
    entries_.truncate(kept);
  }

  // About the bytes of all the words together.
  size_t WordBytes() const { return bytes_.size(); }

 private:
  GrowingArray<char> bytes_;
  GrowingArray<CorpusEntry> entries_;
  LargeCorpusTotals large_;
};

// Gathers word totals. One counter serves one thread at a time. A sum past the largest
// count (2^63 - 1) throws std::overflow_error and leaves that word's totals as they were.
class CorpusCounter {
 public:
  // Adds the distinct words of one file as it counted them (AnalysisOptions::
  // keep_counted_words); only a word new to the counter is copied. A first file is taken
  // without looking its words up: they are distinct already.
  void AddFile(const WordCounts& counts);

  // Adds a word's totals as another counter found them (a part of the files counted
  // elsewhere). The sort keys are made once, at the end, so no collator is needed here.
  void AddTotals(std::string_view word, long long count, long long files);
  // Makes room for words distinct words, so that the table does not grow until then.
  void Reserve(size_t words);

  // Adds everything other holds; other is left empty.
  void Merge(CorpusCounter& other);
  // Adds the words of one file that other holds, counted there with no files, as
  // occurring in one file each; other is left empty. Taken whole, without copying,
  // when this counter is empty.
  void MergeFile(CorpusCounter& other);

  size_t DistinctWords() const { return entries_.size(); }

  // Every word in the order OrderByCountThenWord gives them, with collator's sort keys
  // (made here a word at a time, none held for every word). Empties the counter.
  OrderedCorpus TakeOrderedCorpus(const Collator& collator);
  // Every word by count descending, then by its bytes: an order of its own that needs no
  // collation (a part's, which a merge orders anew). Empties the counter.
  OrderedCorpus TakeInCountAndByteOrder();
  // The same as whole strings, with their sort keys in the same order when asked for:
  // for small lists (tests, tools); an output reads TakeOrderedCorpus.
  std::vector<CorpusWord> TakeOrdered(std::vector<std::string>* keys = nullptr);

 private:
  // TakeOrderedCorpus with key_of(word, std::string& key) making the words' keys.
  template <class KeyOf>
  OrderedCorpus TakeOrderedBy(KeyOf key_of);

  // An open-addressing table of indexes into entries_, with the top half of each word's
  // hash beside its index: a look-up mostly touches one slot, one entry and one word,
  // where a node-based map touches more places in memory for each of the millions of
  // words a large tree adds. The table is only made once a word must be looked up, so a
  // run of one large page never makes it.
  struct Slot {
    uint32_t tag = 0;             // the hash's top 32 bits
    uint32_t index_plus_one = 0;  // 0: empty
  };
  std::string_view WordAt(uint64_t at) const;
  size_t Append(std::string_view word);
  // The index of the word's entry, made with zero totals when it is new.
  size_t Find(std::string_view word, uint64_t hash);
  void Index(size_t more_words);
  void Grow(size_t slots);
  void AddTo(size_t index, long long count, long long files);

  GrowingArray<char> bytes_;          // every word: its length (LEB128), then its bytes
  GrowingArray<CorpusEntry> entries_;
  LargeCorpusTotals large_;
  std::vector<Slot> slots_;  // empty, or a power of two in size at most three quarters full
  std::vector<uint64_t> hashes_;  // AddFile's room for the hashes of one file's words
};

// The order of every list that shows counted words: count descending, then the
// collator's order of the word (letter case ignored), then the word's bytes, so that no
// two different words tie. Returns the indexes of words in that order.
//   {4 "b"}, {12 "a"}, {4 "B"}, {4 "a"} -> 12 a, 4 a, 4 B, 4 b    (in the root order)
std::vector<size_t> OrderByCountThenWord(const std::vector<long long>& counts,
                                         const std::vector<std::string_view>& words, const Collator& collator);

}  // namespace keyw
