// Bytes kept on disk instead of in memory, for what can grow far beyond the input it comes
// from (every line of a concordance of a word that fills a page, the records of a part's
// million pages) and is read back once, in order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace keyw {

// An unnamed temporary file in $TMPDIR (else /tmp): nothing of it is left behind, even
// after a kill. Appends are buffered; reads see every byte appended before them.
class SpillFile {
 public:
  // Throws Failure "Cannot create a temporary file in "<folder>": <reason>".
  SpillFile();
  ~SpillFile();
  SpillFile(const SpillFile&) = delete;
  SpillFile& operator=(const SpillFile&) = delete;

  // Throws Failure "Cannot write a temporary file in "<folder>": <reason>" (a full disk).
  void Append(std::string_view bytes);
  uint64_t Size() const { return size_; }

  // Replaces out with up to size bytes from offset (fewer at the end). Throws Failure.
  void ReadAt(uint64_t offset, size_t size, std::string& out) const;
  // Hands every byte over in order, a piece of at most 1 MiB at a time.
  void ForEachPiece(const std::function<void(std::string_view)>& take) const;

 private:
  void Flush() const;
  // Writes bytes at the file's end.
  void Write(std::string_view bytes) const;

  std::string folder_;
  int descriptor_ = -1;
  uint64_t size_ = 0;
  mutable uint64_t written_ = 0;  // bytes in the file; the rest wait in buffer_
  mutable std::string buffer_;
};

}  // namespace keyw
