/*
 * Keeps appended bytes in a memory buffer and moves them to an already unlinked temporary file in
 * blocks, so small appends cost few system calls. Append grows buffer_ and Flush passes it to
 * Write, which puts it at written_, the file's end. ReadAt flushes first and so has to look only
 * in the file, and ForEachPiece walks the whole content through ReadAt. Reads and writes give
 * explicit offsets, so neither disturbs the other's position.
 */
#include "platform/spill_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/failure.h"
#include "platform/paths.h"

namespace keyw {

namespace {

constexpr size_t kPiece = size_t{1} << 20;

std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

}  // namespace

SpillFile::SpillFile() : folder_(TemporaryFolder()) {
  descriptor_ = open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (descriptor_ < 0) {
    // A file system without unnamed files: a named one, unlinked at once.
    std::string name = folder_ + "/.keyw-spill-XXXXXX";
    descriptor_ = mkostemp(name.data(), O_CLOEXEC);
    if (descriptor_ >= 0) unlink(name.c_str());
  }
  if (descriptor_ < 0) {
    throw Failure("Cannot create a temporary file in " + Quoted(folder_) + ": " + SystemErrorText(errno));
  }
}

SpillFile::~SpillFile() { close(descriptor_); }

void SpillFile::Append(std::string_view bytes) {
  size_ += bytes.size();
  if (buffer_.size() + bytes.size() > kPiece) Flush();
  // A non-empty buffer plus a piece this large exceeds kPiece, so the flush above has already run
  // and the bytes land in order.
  if (bytes.size() >= kPiece) {
    Write(bytes);  // no copy through the buffer
    return;
  }
  buffer_ += bytes;
}

void SpillFile::Flush() const {
  // The buffer is cleared only once Write has returned; if it throws, buffer_ and written_ both
  // stay as they were.
  Write(buffer_);
  buffer_.clear();
}

void SpillFile::Write(std::string_view bytes) const {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote =
        pwrite(descriptor_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(written_ + done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      // A write of zero bytes sets no errno; it is reported as a full disk rather than retried
      // forever.
      const int error = wrote < 0 ? errno : ENOSPC;
      throw Failure("Cannot write a temporary file in " + Quoted(folder_) + ": " + SystemErrorText(error));
    }
    done += static_cast<size_t>(wrote);
  }
  written_ += bytes.size();
}

void SpillFile::ReadAt(uint64_t offset, size_t size, std::string& out) const {
  if (!buffer_.empty()) Flush();
  out.clear();
  if (offset >= written_) return;
  // Subtracting, which the check above keeps from wrapping, avoids an overflow in offset + size.
  // With 10 bytes written, offset 8 and size 5 give 2.
  if (size > written_ - offset) size = static_cast<size_t>(written_ - offset);
  out.resize(size);
  size_t done = 0;
  while (done < size) {
    const ssize_t got = pread(descriptor_, out.data() + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      const int error = got < 0 ? errno : EIO;
      throw Failure("Cannot read a temporary file in " + Quoted(folder_) + ": " + SystemErrorText(error));
    }
    done += static_cast<size_t>(got);
  }
}

void SpillFile::ForEachPiece(const std::function<void(std::string_view)>& take) const {
  std::string piece;
  for (uint64_t at = 0; at < size_; at += piece.size()) {
    ReadAt(at, kPiece, piece);
    take(piece);
  }
}

}  // namespace keyw
