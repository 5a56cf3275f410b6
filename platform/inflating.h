// Compressed data undone with zlib: the gzip, zlib and raw deflate forms that HTTP's
// content codings name.
#pragma once

#include <cstddef>
#include <string>

namespace keyw {

enum class DeflateForm {
  kGzipOrZlib,  // a gzip stream (members one after another are all read) or zlib data
  kZlib,        // zlib data only
  kRaw,         // deflate data without a wrapper
};

// Inflates bytes into *out. False with *too_large when the result would pass max_bytes,
// or with *reason for data that is broken ("it ends too early", zlib's message).
bool Inflate(const std::string& bytes, DeflateForm form, size_t max_bytes, std::string* out, bool* too_large,
             std::string* reason);

}  // namespace keyw
