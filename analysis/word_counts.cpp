// The word counts: an open-addressing table of indexes into the array of distinct words;
// see word_counts.h.
#include "analysis/word_counts.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "platform/seeded_hash.h"

namespace keyw {

namespace {

// Words outside the stable bytes are copied into blocks of this size, or of the word's.
constexpr size_t kBlockBytes = 64 * 1024;

// Whether n bytes at a and at b are the same. Most words are short: overlapping loads
// spare them the library call.
inline bool SameBytes(const char* a, const char* b, size_t n) {
  const auto load8 = [](const char* p) { uint64_t v; std::memcpy(&v, p, 8); return v; };
  const auto load4 = [](const char* p) { uint32_t v; std::memcpy(&v, p, 4); return v; };
  if (n >= 8 && n <= 16) return load8(a) == load8(b) && load8(a + n - 8) == load8(b + n - 8);
  if (n >= 4 && n < 8) return load4(a) == load4(b) && load4(a + n - 4) == load4(b + n - 4);
  if (n < 4) {
    for (size_t i = 0; i < n; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
  return std::memcmp(a, b, n) == 0;
}

}  // namespace

void WordCounts::AddWords(std::string_view word, uint64_t times) {
  total_ += static_cast<long long>(times);
  if (distinct_.size() * 4 >= slot_count_ * 3) Grow();
  const uint64_t hash = SeededHash(word);
  const uint32_t tag = static_cast<uint32_t>(hash) & tag_mask_;
  const size_t mask = slot_count_ - 1;
  for (size_t at = static_cast<uint32_t>(hash >> 32) >> slot_shift_;; at = (at + 1) & mask) {
    const uint32_t slot = slots_[at];
    if (slot == 0) {
      const std::string_view stored = Store(word);
      distinct_.push_back(Distinct{stored.data(), static_cast<uint32_t>(stored.size()), 0});
      slots_[at] = tag | static_cast<uint32_t>(distinct_.size());
      AddTimes(distinct_.size() - 1, times);
      return;
    }
    if ((slot & tag_mask_) != tag) continue;
    const size_t index = (slot & ~tag_mask_) - 1;
    Distinct& d = distinct_[index];
    if (d.size == word.size() && SameBytes(d.data, word.data(), word.size())) {
      if (times == 1 && d.count < kCountHeldApart - 1) {
        ++d.count;
      } else {
        AddTimes(index, times);
      }
      return;
    }
  }
}

void WordCounts::AddTimes(size_t index, uint64_t times) {
  Distinct& d = distinct_[index];
  if (d.count != kCountHeldApart && times < kCountHeldApart - d.count) {
    d.count += static_cast<uint32_t>(times);
    return;
  }
  if (d.count != kCountHeldApart) {
    large_counts_[index] = d.count;
    d.count = kCountHeldApart;
  }
  large_counts_[index] += times;
}

void WordCounts::Place(uint32_t* slots, size_t index, uint64_t hash) const {
  const size_t mask = slot_count_ - 1;
  size_t at = static_cast<uint32_t>(hash >> 32) >> slot_shift_;
  while (slots[at] != 0) at = (at + 1) & mask;
  slots[at] = (static_cast<uint32_t>(hash) & tag_mask_) | static_cast<uint32_t>(index + 1);
}

void WordCounts::Grow() {
  size_t count = slot_count_ == 0 ? 1024 : slot_count_ * 2;
  while (distinct_.size() * 4 >= count * 3) count *= 2;  // after ReleaseLookup
  if (count > (size_t{1} << 32)) throw std::bad_alloc();
  // The old table goes before the new one comes, so the two never take room at once;
  // the words are hashed again to be placed, one after another as they lie.
  slot_memory_.reset();
  slots_ = nullptr;
  slot_count_ = 0;
  slot_memory_ = AllocateZeroed(count * sizeof(uint32_t));
  slots_ = static_cast<uint32_t*>(slot_memory_.get());
  slot_count_ = count;
  const int bits = std::countr_zero(count);
  slot_shift_ = 32 - bits;
  tag_mask_ = bits >= 32 ? 0 : ~((uint32_t{1} << bits) - 1);
  for (size_t i = 0; i < distinct_.size(); ++i) Place(slots_, i, SeededHash(distinct_[i].word()));
}

void WordCounts::ReleaseLookup() {
  slot_memory_.reset();
  slots_ = nullptr;
  slot_count_ = 0;
}

size_t WordCounts::BytesHeld() const {
  return distinct_.size() * sizeof(Distinct) + slot_count_ * sizeof(uint32_t) + blocks_.size() * kBlockBytes;
}

std::string_view WordCounts::Store(std::string_view word) {
  if (word.data() >= stable_.data() && word.data() + word.size() <= stable_.data() + stable_.size()) return word;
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

}  // namespace keyw
