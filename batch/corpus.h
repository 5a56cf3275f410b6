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
#include <vector>

#include "analysis/file_analysis.h"

namespace keyw {

class Collator;

struct CorpusWord {
  std::string word;      // exactly as counted: untrimmed, in the code page
  long long count = 0;   // occurrences in all files
  long long files = 0;   // files it occurs in
  bool operator==(const CorpusWord&) const = default;
};

// Gathers word totals. One counter serves one thread at a time.
class CorpusCounter {
 public:
  // Adds the distinct words of one file as it counted them (AnalysisOptions::
  // keep_counted_words); only a word new to the counter is copied. A new word gets its
  // sort key from collator (the calling thread's own), so that the ordering at the end
  // has only to compare keys.
  void AddFile(const WordCounts& counts, const Collator& collator);

  // Adds a word's totals as another counter found them (a part of the files counted
  // elsewhere); collator makes its sort key when the word is new here.
  void AddTotals(CorpusWord&& word, const Collator& collator);
  // The same with the word's sort key as that counter's collator made it, which must be
  // the key this counter's would make. Copies the word and its key only when it is new.
  void AddTotals(std::string_view word, long long count, long long files, std::string_view key);
  // Makes room for words distinct words, so that the table does not grow until then.
  void Reserve(size_t words);

  // Adds everything other holds; other is left empty.
  void Merge(CorpusCounter& other);

  size_t DistinctWords() const { return words_.size(); }

  // Every word, ordered as OrderByCountThenWord orders them; with keys, their sort keys
  // in the same order. Empties the counter.
  std::vector<CorpusWord> TakeOrdered(std::vector<std::string>* keys = nullptr);

 private:
  // An open-addressing table of indexes into words_, with the top half of each word's
  // hash beside its index: a look-up mostly touches one slot and one word, where a
  // node-based map touches three places in memory for each of the millions of words a
  // large tree adds. Slots of 8 bytes keep a large tree's table a quarter of the size
  // that 16-byte slots at half load took, far less often out of the processor's caches.
  struct Slot {
    uint32_t tag = 0;             // the hash's top 32 bits
    uint32_t index_plus_one = 0;  // 0: empty
  };
  // The word's entry in words_, made with a zero count when it is new.
  CorpusWord& Find(std::string&& word, uint64_t hash, std::string* key, const Collator* collator);
  CorpusWord& Find(std::string_view word, uint64_t hash, const Collator& collator);
  CorpusWord* Existing(std::string_view word, uint64_t hash);
  void Grow();
  void Grow(size_t slots);

  std::vector<CorpusWord> words_;
  std::vector<std::string> keys_;  // the collator's sort key of each of words_
  std::vector<Slot> slots_;  // a power of two in size, at most three quarters full
  std::vector<uint64_t> hashes_;  // AddFile's room for the hashes of one file's words
};

// The order of every list that shows counted words: count descending, then the
// collator's order of the word (letter case ignored), then the word's bytes, so that no
// two different words tie. Returns the indexes of words in that order.
//   {4 "b"}, {12 "a"}, {4 "B"}, {4 "a"} -> 12 a, 4 a, 4 B, 4 b    (in the root order)
std::vector<size_t> OrderByCountThenWord(const std::vector<long long>& counts,
                                         const std::vector<std::string_view>& words, const Collator& collator);

}  // namespace keyw
