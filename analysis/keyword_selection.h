// Counting the words of one file and selecting its keywords. Each distinct word is
// counted (letter case matters); the count entries ("word<++*|*++>count") are ordered by
// the collator with case ignored, and of entries that it orders equal the first one
// added stays. In that order, words counted more than 3 times go to table 1 and, when
// longer than 3 characters, to the file's words; words longer than 3 characters counted
// more than 10 times go to table 2 and to the frequent words.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "analysis/line_list.h"
#include "analysis/progress.h"
#include "analysis/word_normaliser.h"
#include "platform/large_memory.h"

namespace keyw {

class CodePage;
class Collator;

inline constexpr std::string_view kEntrySeparator = "<++*|*++>";
inline constexpr std::string_view kReportSeparator = "**=|=**";

// The word and the count of a count entry, each trimmed of bytes up to 0x20.
std::string EntryWord(std::string_view entry);
std::string EntryCount(std::string_view entry);

// The name part of a path for the report line: trimmed, then the text after its last
// "/" (the whole text when it has none).
std::string FileNamePart(std::string_view path);

// Receives the rows of the two word tables.
class KeywordTables {
 public:
  virtual ~KeywordTables() = default;
  virtual void ClearTable1() = 0;
  // table is 1 or 2; caption is the count as text.
  virtual void AddRow(int table, std::string_view caption, std::string_view word) = 0;
};

// The distinct words of a file with their counts (letter case matters), in order of
// first occurrence, counted as the words come: an open-addressing table of indexes into
// one array of (word, count), hashed with a seed chosen once per process so that a page
// cannot be made to collide on purpose. Words that lie inside the stable bytes (the
// file's text, which outlives the counting) are referred to where they stand; others
// are copied once into blocks of their own. A page of distinct words is the largest
// case, so every word costs little room: 16 bytes in the array, which grows without
// copying itself, and a 4-byte slot in a table that is at most 3/4 full. A word may be
// added many times at once: a page whose fragments overlap holds the same stretch of
// text in many fragments.
class WordCounts final : public WordSink {
 public:
  // A count past 32 bits, which only pages whose fragments overlap reach, is held
  // apart: count is then kCountHeldApart and Count() looks it up.
  struct Distinct {
    const char* data;
    uint32_t size;
    uint32_t count;
    std::string_view word() const { return {data, size}; }
  };
  static constexpr uint32_t kCountHeldApart = UINT32_MAX;

  WordCounts() = default;
  WordCounts(const WordCounts&) = delete;
  WordCounts& operator=(const WordCounts&) = delete;

  // Words that lie wholly inside bytes are kept as views into them; bytes must outlive
  // this object.
  void SetStableBytes(std::string_view bytes) { stable_ = bytes; }

  // Throws std::bad_alloc when out of memory; the counts are then of no further use.
  void AddWord(std::string_view word) override { AddWords(word, 1); }
  void AddWords(std::string_view word, uint64_t times) override;

  // The number of times d's word was counted; d is an element of InFirstOccurrenceOrder().
  uint64_t Count(const Distinct& d) const {
    return d.count != kCountHeldApart ? d.count : large_counts_.at(static_cast<size_t>(&d - distinct_.begin()));
  }

  long long Total() const { return total_; }
  const GrowingArray<Distinct>& InFirstOccurrenceOrder() const { return distinct_; }
  // About the memory the counts hold besides the stable bytes.
  size_t BytesHeld() const;
  // Lets the look-up table go, for counts that are only read from now on (it is made
  // again should a word be added).
  void ReleaseLookup();

 private:
  std::string_view Store(std::string_view word);
  void Grow();
  void Place(uint32_t* slots, size_t index, uint64_t hash) const;
  void AddTimes(size_t index, uint64_t times);

  GrowingArray<Distinct> distinct_;
  // A slot holds 0 when empty; else the index of its word plus one in its low bits (as
  // many as a slot's position has) and, above them, low bits of the word's hash, which
  // spare most byte comparisons. The top bits of the hash place the word.
  LargeMemory slot_memory_;
  uint32_t* slots_ = nullptr;  // slot_count_ of them
  size_t slot_count_ = 0;      // 0 or a power of two
  int slot_shift_ = 22;        // 32 less the bits of a slot's position
  uint32_t tag_mask_ = 0;      // the bits of a slot that hold hash bits
  std::vector<std::unique_ptr<char[]>> blocks_;  // copies of words outside the stable bytes
  char* block_next_ = nullptr;
  size_t block_left_ = 0;
  std::string_view stable_;
  long long total_ = 0;
  std::unordered_map<size_t, uint64_t> large_counts_;  // by index into distinct_
};

// The count entries of words counted 3 times or less, entries of equal counts and words
// that the collator finds equal once: they give no row and no word, so only the progress
// bar's range of the selection needs them (that range is table 1's rows plus these).
// Uses the calling thread's memory of the collator's equality classes.
long long LowCountEntries(const WordCounts& counts, const Collator& collator);

// The same number found without the collator's memory of classes, in 8 bytes per word
// and a sort key made once per word (twice for words whose key another word shares):
// what LowCountEntries does for a page of more such words than that memory keeps.
long long LowCountEntriesUnremembered(const WordCounts& counts, const Collator& collator);

// Counts word_list, fills the tables, appends the report line (name part of
// current_file_path, kReportSeparator, the file's words) to report_list and the
// frequent words to frequent_words, and empties word_list. Progress: maximum n and
// positions 0..n-1 with a pump each over the words, then table 1 is cleared, then
// maximum m and positions 0..m-1 over the distinct count entries.
void CountAndSelect(LineList& word_list, LineList& report_list, std::string& frequent_words,
                    std::string_view current_file_path, const CodePage& code_page,
                    const Collator& collator, Progress& progress, KeywordTables& tables);

// The same for words counted as they came: the progress goes through the counts' total
// as it would through the words.
void CountAndSelect(const WordCounts& counts, LineList& report_list, std::string& frequent_words,
                    std::string_view current_file_path, const CodePage& code_page, const Collator& collator,
                    Progress& progress, KeywordTables& tables);

}  // namespace keyw
