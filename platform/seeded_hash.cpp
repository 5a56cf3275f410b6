#include "platform/seeded_hash.h"

#include <random>

#define XXH_INLINE_ALL  // the whole hash inlined from the header; no library to link
#include <xxhash.h>

namespace keyw {

uint64_t SeededHash(std::string_view text) {
  static const uint64_t seed = [] {
    std::random_device device;
    return (static_cast<uint64_t>(device()) << 32) ^ device();
  }();
  return XXH3_64bits_withSeed(text.data(), text.size(), seed);
}

}  // namespace keyw
