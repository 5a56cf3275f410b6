// Bytes in memory as the gzip reader's input (platform/gzip_members.h): one that can go
// back, as a file, or only onward, as a pipe; reads of at most a few bytes at a time to
// reach every buffer boundary; and a read that fails from a given offset on.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/gzip_members.h"

namespace keyw {

class MemoryInput final : public ByteInput {
 public:
  explicit MemoryInput(std::string bytes, bool seekable = true, size_t most_per_read = SIZE_MAX,
                       uint64_t fail_from = UINT64_MAX)
      : bytes_(std::move(bytes)), seekable_(seekable), most_(most_per_read), fail_from_(fail_from) {}

  ssize_t ReadAt(void* data, size_t size, uint64_t offset) override {
    if (!seekable_ && offset != position_) {
      errno = ESPIPE;
      return -1;
    }
    if (offset >= fail_from_) {
      errno = EIO;
      return -1;
    }
    if (offset >= bytes_.size()) return 0;
    const uint64_t end = std::min<uint64_t>(bytes_.size(), fail_from_);
    const size_t n = static_cast<size_t>(std::min<uint64_t>({size, most_, end - offset}));
    std::memcpy(data, bytes_.data() + offset, n);
    position_ = offset + n;
    return static_cast<ssize_t>(n);
  }
  bool Seekable() const override { return seekable_; }

 private:
  std::string bytes_;
  bool seekable_;
  size_t most_;
  uint64_t fail_from_;
  uint64_t position_ = 0;
};

}  // namespace keyw
