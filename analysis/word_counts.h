// The distinct words of one file and how many times each came, counted as the words
// come, for the keyword selection to order and pick from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/word_normaliser.h"
#include "platform/large_memory.h"

namespace keyw {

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

}  // namespace keyw
