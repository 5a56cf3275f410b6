// Whole-file reads and writes, paths and the system's error texts. The only place,
// besides the folder listing, that touches the file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace keyw {

// path made absolute against the current folder and cleaned as text: repeated "/"
// collapse, "." and ".." are resolved ("/.." stays "/"). Links are not followed.
std::string AbsolutePath(std::string_view path);

// The system's text for an errno value in the user's language, without trailing
// blanks, line breaks and full stops.
std::string SystemErrorText(int error);

// "Cannot open file "<absolute path>". <system text>" and its siblings.
std::string CannotOpenMessage(std::string_view path, int error);
std::string CannotCreateMessage(std::string_view path, int error);

// True when path names a regular file, directly or through links. Folders, pipes,
// sockets, devices and names that cannot be looked up are no file.
bool IsRegularFile(const std::string& path);

// What a path names, links followed. error is the errno of a lookup that failed (and
// then nothing else is set).
struct PathStatus {
  int error = 0;
  bool is_folder = false;
  bool is_regular = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
};
PathStatus LookUpPath(const std::string& path);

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

// A file's bytes for reading, held while the object lives. A regular file is mapped
// rather than copied: its pages are the system's file cache, so there is no fresh memory
// to clear and no copy, and a large file costs no memory of the process's own. Anything
// else (a pipe, a device) is read whole as ReadWholeFile reads it. Throws as ReadWholeFile.
// Should another program shorten a mapped file meanwhile, the bytes past its new end
// read as zeros instead of the process being killed (SIGBUS), and Shortened() is true
// from then on: a caller that must not use changed bytes asks it when done reading.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::string& path);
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

// Replaces the file at path with bytes, safely, keeping what the user set up:
// - the bytes go to an unnamed new file in the report's folder (O_TMPFILE), which is
//   linked in only when complete, so a failure or a kill at any moment leaves the old
//   file whole and no other file behind; where the file system has no unnamed files, a
//   named one (".keyw-" and 8 random characters, so never too long a name) is removed
//   on failure and on SIGINT, SIGTERM and SIGHUP;
// - the new file takes the old one's permission bits (and, for root, its owner);
// - a link is followed: its target is replaced in the target's own folder and the link
//   stays; a link to a folder, or a folder, fails with "Is a directory";
// - a file the user may write in a folder where he may make no file is written in place
//   (not safe against a crash in the middle, but his file stays his);
// - a device or a pipe at path (directly or through a link) is written into and stays
//   what it is; a pipe without a reader fails to open ("No such device or address").
// Throws Failure "Cannot create file "<absolute path>". <system text>" when no new file
// can be made or put in place, and "Stream write error" (in full: "Cannot write
// "<absolute path>": <system text>") when not every byte is written.
void WriteFileReplacing(const std::string& path, std::string_view bytes);

// A file replaced as WriteFileReplacing replaces it, with its bytes given piece by piece,
// so that a large output is never whole in memory: they go, through a buffer, to an
// unnamed new file in the target's folder as they come, and Commit puts the file in
// place. Destroyed without Commit (a failure elsewhere), it leaves everything as it was.
// Where no unnamed file can be made, or the target is no regular file (a device, a
// pipe), the bytes are kept in memory and Commit writes them through WriteFileReplacing.
// A failure is thrown by Commit, with WriteFileReplacing's messages.
class ReplacingFile {
 public:
  explicit ReplacingFile(std::string path);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  void Write(std::string_view bytes);
  // Writes out what is buffered and waits until the bytes are on disk, so that Commit
  // has little left to do; several files may sync at once, each on its own thread. A
  // failure is kept for Commit to throw.
  void Sync();
  void Commit();

 private:
  void Flush();
  void WriteOut(std::string_view bytes);

  std::string path_;
  std::string target_;  // path_ with links followed, when the unnamed file was made
  std::string name_;    // target_'s last name
  int folder_fd_ = -1;
  int fd_ = -1;         // the unnamed file; -1: the bytes stay in buffer_
  int error_ = 0;       // the first failed write's errno
  size_t written_ = 0;  // bytes in the file
  std::string buffer_;
};

// The keyword report's path: keyw.txt in the user's home folder, HOME when it is set
// and not empty, else the password database's home.
//   HOME=/tmp/x  -> "/tmp/x/keyw.txt"     HOME=/tmp/x/ -> "/tmp/x/keyw.txt"
//   HOME=""      -> "<password home>/keyw.txt"
std::string ReportFilePath();

// The application title made from the executable's path: its name cut before the
// first ".", every character after the first in lower case.
std::string ApplicationTitle(std::string_view executable_path);

// Failure injection for tests of conditions that cannot be made for real here (a root
// user can open every file; a full disk).
namespace testing_hooks {
// Opening exactly this path for reading fails with errno `error` (0 turns it off).
void FailOpenForReading(const std::string& path, int error);
// Writes stop short after this many bytes in all (std::nullopt turns it off).
void LimitWrittenBytes(std::optional<size_t> bytes);
// WriteFileReplacing uses a named temporary file as where unnamed files are missing.
void UseNamedTemporaryFiles(bool named);
// Called once the new file's bytes are written, before it is put in place.
void AfterTemporaryWritten(std::function<void()> hook);
}  // namespace testing_hooks

}  // namespace keyw
