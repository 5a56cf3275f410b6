#include "platform/large_memory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace keyw {

namespace {

// Below this, the allocator's own zeroed blocks serve as well.
constexpr size_t kSystemBlockBytes = size_t{4} << 20;

}  // namespace

void LargeMemoryRelease::operator()(void* memory) const {
  if (memory == nullptr) return;
  if (bytes >= kSystemBlockBytes) {
    ::munmap(memory, bytes);
  } else {
    std::free(memory);
  }
}

LargeMemory AllocateZeroed(size_t bytes) {
  if (bytes == 0) bytes = 1;
  void* memory = nullptr;
  if (bytes >= kSystemBlockBytes) {
    memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    ::madvise(memory, bytes, MADV_HUGEPAGE);
  } else {
    memory = std::calloc(bytes, 1);
    if (memory == nullptr) throw std::bad_alloc();
  }
  return LargeMemory(memory, LargeMemoryRelease{bytes});
}

void* GrowMemory(void* memory, size_t old_bytes, size_t new_bytes) {
  if (memory == nullptr) old_bytes = 0;
  if (new_bytes < kSystemBlockBytes) {
    void* grown = std::realloc(memory, new_bytes == 0 ? 1 : new_bytes);
    if (grown == nullptr) throw std::bad_alloc();
    return grown;
  }
  if (old_bytes >= kSystemBlockBytes) {
    void* grown = ::mremap(memory, old_bytes, new_bytes, MREMAP_MAYMOVE);
    if (grown == MAP_FAILED) throw std::bad_alloc();
    return grown;
  }
  void* grown = ::mmap(nullptr, new_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (grown == MAP_FAILED) throw std::bad_alloc();
  // Such arrays are often read in random order (a corpus in its order): huge pages spare
  // most of the address-translation misses. The advice moves with the block as it grows.
  ::madvise(grown, new_bytes, MADV_HUGEPAGE);
  if (old_bytes > 0) std::memcpy(grown, memory, old_bytes);
  std::free(memory);
  return grown;
}

void ReleaseGrown(void* memory, size_t bytes) {
  if (memory == nullptr) return;
  if (bytes >= kSystemBlockBytes) {
    ::munmap(memory, bytes);
  } else {
    std::free(memory);
  }
}

}  // namespace keyw
