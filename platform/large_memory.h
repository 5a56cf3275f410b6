// Zeroed memory for large tables that are filled in random order, such as the word
// counter's hash table: large blocks come straight from the system, zeroed as they are
// first touched and backed by huge pages where the system allows, which spares most of
// the address-translation misses of random access.
#pragma once

#include <cstddef>
#include <memory>

namespace keyw {

struct LargeMemoryRelease {
  size_t bytes;
  void operator()(void* memory) const;
};

using LargeMemory = std::unique_ptr<void, LargeMemoryRelease>;

// bytes of zeroed memory, aligned for any type; throws std::bad_alloc when there is none.
LargeMemory AllocateZeroed(size_t bytes);

}  // namespace keyw
