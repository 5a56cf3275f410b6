/*
 * Inflates a whole in-memory buffer in one loop: each turn makes room in out when it is full,
 * offers zlib the input and room left, and counts what was taken and produced. True needs a
 * properly ended stream within max_bytes; after false, out may hold partial data.
 */
#include "platform/inflating.h"

#include <zlib.h>

#include <algorithm>

namespace keyw {

bool Inflate(const std::string& bytes, DeflateForm form, size_t max_bytes, std::string* out, bool* too_large,
             std::string* reason) {
  // zlib's window bits: 15 + 32 reads gzip or zlib data, 15 zlib data, -15 raw deflate.
  const int window_bits = form == DeflateForm::kGzipOrZlib ? 15 + 32 : form == DeflateForm::kZlib ? 15 : -15;
  z_stream stream{};
  if (inflateInit2(&stream, window_bits) != Z_OK) {
    *reason = "cannot start inflating";
    return false;
  }
  out->clear();
  // The byte beyond max_bytes tells a result that just fits from one too large: with max_bytes
  // 10000 and 1000 bytes in, the room goes 4096, 8192, 10001.
  out->resize(std::min<size_t>(std::max<size_t>(bytes.size() * 4, 4096), max_bytes + 1));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  size_t in_left = bytes.size();
  size_t used = 0;
  bool ok = false;
  for (;;) {
    if (used == out->size()) {
      if (used > max_bytes) {
        *too_large = true;
        break;
      }
      out->resize(std::min(used * 2, max_bytes + 1));
    }
    const uInt in_now = static_cast<uInt>(std::min<size_t>(in_left, 1u << 30));
    const uInt out_now = static_cast<uInt>(std::min<size_t>(out->size() - used, 1u << 30));
    stream.avail_in = in_now;
    stream.next_out = reinterpret_cast<Bytef*>(out->data() + used);
    stream.avail_out = out_now;
    const int status = inflate(&stream, Z_NO_FLUSH);
    in_left -= in_now - stream.avail_in;
    used += out_now - stream.avail_out;
    if (status == Z_STREAM_END) {
      // Another gzip member may follow.
      if (in_left == 0 || window_bits < 0) {
        ok = true;
        break;
      }
      // The reset keeps next_in, which already stands at the following member, and used, so the
      // texts are joined.
      if (inflateReset(&stream) != Z_OK) break;
      continue;
    }
    if (status == Z_BUF_ERROR && in_left == 0 && stream.avail_out > 0) {
      *reason = "it ends too early";
      break;
    }
    if (status != Z_OK && status != Z_BUF_ERROR) {
      *reason = stream.msg != nullptr ? stream.msg : "unreadable data";
      break;
    }
  }
  inflateEnd(&stream);
  // Nothing here sets *too_large to false, so the caller must do it beforehand.
  if (*too_large) return false;
  if (!ok) return false;
  if (used > max_bytes) {
    *too_large = true;
    return false;
  }
  out->resize(used);
  return true;
}

}  // namespace keyw
