// Numbers as bytes, the same on every machine: fixed widths little-endian, and lengths in
// LEB128 (seven bits a byte, low bits first, the top bit set on every byte but the last).
// The part files of keyw-batch and the corpus counter's word buffer are written with these
// and read back with these, nowhere else.
//   PutFixed64(out, 1)   -> 01 00 00 00 00 00 00 00
//   PutFixed32(out, 258) -> 02 01 00 00
//   PutLength(out, 300)  -> AC 02
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace keyw {

inline void EncodeFixed64(char* bytes, uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Appends value as 8 bytes, in one append: a part holds several numbers for each word.
inline void PutFixed64(std::string& out, uint64_t value) {
  char bytes[8];
  EncodeFixed64(bytes, value);
  out.append(bytes, sizeof bytes);
}

inline void PutFixed32(std::string& out, uint32_t value) {
  char bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  out.append(bytes, sizeof bytes);
}

// The number in the first 8 (or 4) bytes of bytes, which must hold them.
inline uint64_t DecodeFixed64(const char* bytes) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}
inline uint32_t DecodeFixed32(const char* bytes) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

// The most bytes a length takes.
inline constexpr size_t kMaxLengthBytes = 10;

// Writes length into bytes (room for kMaxLengthBytes) and returns how many it took.
inline size_t EncodeLength(char* bytes, uint64_t length) {
  size_t n = 0;
  for (uint64_t rest = length;; rest >>= 7) {
    bytes[n++] = static_cast<char>((rest & 0x7F) | (rest > 0x7F ? 0x80 : 0));
    if (rest <= 0x7F) break;
  }
  return n;
}

// Reads a length that the caller knows is whole at *p, and moves *p past it.
inline uint64_t DecodeLength(const char** p) {
  uint64_t length = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*(*p)++);
    length |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) break;
  }
  return length;
}

}  // namespace keyw
