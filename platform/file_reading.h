// Reading files whole: a page (a regular file only, so that a pipe or a device never
// blocks the reader), any file to its end, and a file mapped for reading that survives
// another program shortening it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/paths.h"

namespace keyw {

// Why a path named no regular file when it was to be read: the errno of the failed
// lookup (ENOENT for a page that is gone, EACCES for one behind a folder without
// search permission, ...), EISDIR for a folder, 0 for a pipe, socket or device.
inline constexpr int kSpecialFile = 0;

// The largest file that is read. Reading a file whole, and the texts the analysis makes
// of it, take several times its size in memory; a larger file fails to open with the
// system's text for EFBIG: "Cannot open file "<absolute path>". File too large".
inline constexpr size_t kMaxReadBytes = size_t{1} << 30;

// The bytes of a regular file. std::nullopt when path names no regular file (so that a
// pipe or a device can never block the caller), with the reason in *no_file_reason
// when given (see kSpecialFile). Throws Failure "Cannot open file ..." when the file
// cannot be opened or holds more than kMaxReadBytes, and "Stream read error" (in full:
// "Cannot read "<absolute path>": <system text>") when reading it fails.
// looked_up: what LookUpPath(path) found a moment ago, when the caller has it: the
// path is then not looked up again before it is opened (the open file is still checked).
std::optional<std::string> ReadRegularFile(const std::string& path, int* no_file_reason = nullptr,
                                           const PathStatus* looked_up = nullptr);

// The bytes of the file at path, whatever it is; throws as ReadRegularFile, and
// "Cannot open file ..." for a path that names nothing.
std::string ReadWholeFile(const std::string& path);

// Reads the file at path, whatever it is (a pipe or a device too), piece by piece as its
// bytes come: take gets each piece and returns false to stop reading; nothing is held
// whole. Throws as ReadWholeFile, "File too large" as soon as more than kMaxReadBytes
// came, so that a device that never ends (/dev/zero) is refused at once by a take that
// checks what it gets, and within that limit otherwise.
void ReadInPieces(const std::string& path, const std::function<bool(std::string_view piece)>& take);

// A file's bytes for reading, held while the object lives. A regular file of any size is
// mapped rather than copied: its pages are the system's file cache, so there is no fresh
// memory to clear and no copy, and a large file costs no memory of the process's own.
// Anything else (a pipe, a device) is read whole, with no size limit but memory, as
// bytes come: check_stream, when given, sees the bytes read so far after each read and
// throws to refuse them, so that a stream that is not what the caller reads (/dev/zero)
// is refused at its first bytes. Throws as ReadWholeFile (a regular file that cannot be
// mapped is read whole as ReadWholeFile reads it).
// Should another program shorten a mapped file meanwhile, the bytes past its new end
// read as zeros instead of the process being killed (SIGBUS), and Shortened() is true
// from then on: a caller that must not use changed bytes asks it when done reading.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::string& path,
                        const std::function<void(std::string_view)>& check_stream = {});
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  std::string_view Bytes() const { return bytes_; }
  bool Shortened() const;

 private:
  std::string read_;     // the bytes of a file that is not mapped
  std::string_view bytes_;
  void* map_ = nullptr;
  size_t map_bytes_ = 0;
  int slot_ = -1;        // the mapping's entry in the table the SIGBUS handler reads
};

// Failure injection for tests of conditions that cannot be made for real here (a root
// user can open every file).
namespace testing_hooks {
// Opening exactly this path for reading fails with errno `error` (0 turns it off).
void FailOpenForReading(const std::string& path, int error);
}  // namespace testing_hooks

}  // namespace keyw
