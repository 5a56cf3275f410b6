// Bytes compressed with zlib for tests that read compressed data: a gzip member
// (window_bits 31), zlib data (15) or raw deflate data (-15); level 0 stores the bytes as
// they are, so that a test can change them inside the member.
#pragma once

#include <zlib.h>

#include <string>
#include <string_view>

namespace keyw {

inline std::string Deflated(std::string_view bytes, int window_bits = 31, int level = Z_BEST_SPEED) {
  z_stream stream{};
  deflateInit2(&stream, level, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, bytes.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace keyw
