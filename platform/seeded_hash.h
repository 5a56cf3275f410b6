// The hash of the program's hash tables of words: XXH3 with a seed drawn once per
// process, so that the words of a page cannot be chosen to collide in them.
#pragma once

#include <cstdint>
#include <string_view>

namespace keyw {

uint64_t SeededHash(std::string_view text);

}  // namespace keyw
