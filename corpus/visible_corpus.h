// The corpus of --words visible: the Unicode words of every file's visible text, folded,
// each with its total count, the files it occurs in, and for each of those files its
// count there and the file's number of words, from which its dispersion over the files
// is worked out once every file is in.
//
// Dispersion is Gries' DP: with N words in the corpus, a word of C occurrences, and for
// each file i its n_i words and the word's c_i occurrences there,
//   DP = 1/2 * sum over every file i of | c_i / C - n_i / N |
// 0 when the word is spread as the files' sizes are, towards 1 when it is all in one
// small file of many. The sum is taken in integers, | c_i * N - n_i * C |, so that it is
// exact and the same in any order: the same for any --jobs and through parts and merge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corpus/corpus_counter.h"

namespace keyw {

// One file's words with their counts, the table reused from file to file.
class FileWordCounts {
 public:
  void Add(std::string_view word);
  void Clear();
  long long Total() const { return total_; }
  size_t Distinct() const { return entries_.size(); }
  size_t Bytes() const { return bytes_.size(); }

  template <class Visit>  // visit(std::string_view word, uint32_t count)
  void ForEach(Visit visit) const {
    for (const Entry& entry : entries_) visit(std::string_view(bytes_).substr(entry.offset, entry.length), entry.count);
  }

 private:
  struct Entry {
    uint32_t offset, length, count;
  };
  std::string bytes_;
  std::vector<Entry> entries_;
  std::vector<uint32_t> slots_;  // index plus one; a power of two in size, half full at most
  // The slots in use, so that Clear empties only them: after one large page the table
  // stays large, and most pages fill a few hundred of its slots.
  std::vector<uint32_t> used_;
  long long total_ = 0;
};

// One file's share of a word: the word's occurrences there and the file's words.
struct Posting {
  uint32_t count;
  uint32_t file_words;
};

// Gathers the visible words of files. One serves one thread at a time; the threads'
// are merged at the end.
class VisibleCorpus {
 public:
  // Adds one file's words. Throws Failure for a file of more than 2^32 - 1 words.
  void AddFile(const FileWordCounts& file);
  // Adds a word's postings as a part holds them (PostingsBytes); damaged_ is thrown as a
  // Failure when the bytes are not whole postings.
  void AddPostings(std::string_view word, std::string_view bytes, const std::string& damaged);
  // Adds words to the corpus size without a word of their own: a part's files.
  void AddWords(long long words) { words_ += words; }
  // Adds everything other holds; other is left empty.
  void Merge(VisibleCorpus& other);

  long long Words() const { return words_; }  // N: the words of every file
  size_t DistinctWords() const { return entries_.size(); }

  // Every word's totals, for the ordering (CorpusCounter::AddTotals).
  void AddTotalsTo(CorpusCounter& counter) const;

  // Each word's dispersion, for the words given (which it must hold), in their order.
  std::vector<double> Dispersions(const OrderedCorpus& words) const;
  // The postings of a word it holds, as a part keeps them: 4 bytes count, 4 bytes the
  // file's words, both little-endian, for each file.
  std::string PostingsBytes(std::string_view word) const;

 private:
  struct Entry {
    uint64_t offset;
    uint32_t length;
    uint32_t postings_head;  // the last posting added plus one, 0: none
    long long count;
  };
  struct Link {
    Posting posting;
    uint32_t next;  // the posting added before it for the same word, plus one
  };
  uint32_t Find(std::string_view word, uint64_t hash);
  const Entry* Existing(std::string_view word) const;
  std::string_view WordOf(const Entry& entry) const { return std::string_view(bytes_).substr(entry.offset, entry.length); }
  void AddPosting(uint32_t index, Posting posting);
  void Grow();
  // Makes room for `more` words of `bytes` bytes in all, at once when they are more than
  // the room that growing by doubling leaves: a page of millions of distinct words then
  // takes what it needs, not twice that while the old arrays are copied.
  void Reserve(size_t more, size_t bytes);

  std::string bytes_;
  std::vector<Entry> entries_;
  std::vector<uint64_t> slots_;  // hash's top 32 bits, then index plus one (0: empty)
  std::vector<Link> links_;
  long long words_ = 0;
};

}  // namespace keyw
