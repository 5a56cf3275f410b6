// Zeroed memory for large tables that are filled in random order, such as the word
// counter's hash table: large blocks come straight from the system, zeroed as they are
// first touched and backed by huge pages where the system allows, which spares most of
// the address-translation misses of random access.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

namespace keyw {

struct LargeMemoryRelease {
  size_t bytes;
  void operator()(void* memory) const;
};

using LargeMemory = std::unique_ptr<void, LargeMemoryRelease>;

// bytes of zeroed memory, aligned for any type; throws std::bad_alloc when there is none.
LargeMemory AllocateZeroed(size_t bytes);

// Moves memory of old_bytes (nullptr for none) into a block of new_bytes >= old_bytes
// and returns it; the bytes beyond old_bytes are undefined. Large blocks grow through
// the system, which moves their pages instead of copying them, so a growing block never
// needs its old and its new size at once. Throws std::bad_alloc, leaving memory as it
// was. ReleaseGrown frees such a block.
void* GrowMemory(void* memory, size_t old_bytes, size_t new_bytes);
void ReleaseGrown(void* memory, size_t bytes);

// An array of plain values that only grows at its end, by doubling its room through
// GrowMemory: its peak memory is its room, not one and a half times it as when a vector
// copies itself into a new block.
template <typename T>
class GrowingArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  GrowingArray() = default;
  ~GrowingArray() { ReleaseGrown(data_, capacity_ * sizeof(T)); }
  GrowingArray(const GrowingArray&) = delete;
  GrowingArray& operator=(const GrowingArray&) = delete;
  GrowingArray(GrowingArray&& other) noexcept { swap(other); }
  GrowingArray& operator=(GrowingArray&& other) noexcept {
    GrowingArray().swap(*this);
    swap(other);
    return *this;
  }
  void swap(GrowingArray& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

  void push_back(const T& value) {
    if (size_ == capacity_) Grow();
    data_[size_++] = value;
  }
  void append(const T* values, size_t n) {
    while (capacity_ - size_ < n) Grow();
    if (n > 0) std::memcpy(data_ + size_, values, n * sizeof(T));
    size_ += n;
  }
  // Keeps the first n elements (n at most size()), and the room.
  void truncate(size_t n) {
    if (n < size_) size_ = n;
  }
  // Lets every element and the room go.
  void clear() noexcept { GrowingArray().swap(*this); }

  // The same memory as an array of U, a type of the same size whose values the caller
  // has written into every element (with memcpy); this array is left empty.
  template <typename U>
  GrowingArray<U> Reinterpreted() && {
    static_assert(sizeof(U) == sizeof(T));
    GrowingArray<U> other;
    other.data_ = reinterpret_cast<U*>(data_);
    other.size_ = size_;
    other.capacity_ = capacity_;
    data_ = nullptr;
    size_ = capacity_ = 0;
    return other;
  }

 private:
  void Grow() {
    const size_t capacity = capacity_ == 0 ? 256 : capacity_ * 2;
    data_ = static_cast<T*>(GrowMemory(data_, capacity_ * sizeof(T), capacity * sizeof(T)));
    capacity_ = capacity;
  }

  template <typename U>
  friend class GrowingArray;

  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace keyw
