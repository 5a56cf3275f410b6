#include "platform/large_memory.h"

#include <sys/mman.h>

#include <cstdlib>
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

}  // namespace keyw
