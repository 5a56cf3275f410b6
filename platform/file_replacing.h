// Replacing a file safely, whole or piece by piece, so that a failure or a kill at any
// moment leaves either the old file or the new one, and what the user set up around it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace keyw {

// Replaces the file at path with bytes, safely, keeping what the user set up:
// - the bytes go to an unnamed new file in the report's folder (O_TMPFILE), which is
//   linked in only when complete, so a failure or a kill at any moment leaves the old
//   file whole and no other file behind; where the file system has no unnamed files, a
//   named one (".keyw-", the process id, "-" and 8 random characters, so never too long
//   a name) is removed on failure and on SIGINT, SIGTERM and SIGHUP; the same name is
//   used for the instant between linking the complete file in and renaming it over the
//   old one. A SIGKILL in that instant, or while a named file is written, leaves the
//   name behind: the next replacement in that folder removes the names of processes
//   that no longer run, once they are a minute old;
// - the new file takes the old one's permission bits (and, for root, its owner);
// - a link is followed: its target is replaced in the target's own folder and the link
//   stays; a link to a folder, or a folder, fails with "Is a directory";
// - a file the user may write in a folder where he may make no file is written in place
//   (not safe against a crash in the middle, but his file stays his), and so is one the
//   folder lets him write but not replace (another user's file in a sticky folder);
// - a name of one of the process's open descriptors (/dev/stdout, /dev/stderr,
//   /dev/fd/N, /proc/self/fd/N) writes into that descriptor where it stands, as a
//   redirection set it up ("> file", ">> log", a pipe), and leaves it open;
// - a device or a pipe at path (directly or through a link) is written into and stays
//   what it is; a pipe without a reader fails to open ("No such device or address").
// Throws Failure "Cannot create file "<absolute path>". <system text>" when no new file
// can be made or put in place, and "Stream write error" (in full: "Cannot write
// "<absolute path>": <system text>") when not every byte is written.
void WriteFileReplacing(const std::string& path, std::string_view bytes);

// The descriptor a path names when it is one of the process's own (see above):
//   "/dev/stdout" -> 1, "/dev/stderr" -> 2, "/dev/fd/7" -> 7, "/proc/self/fd/3" -> 3
//   "/dev/null", "/dev/fd/x", "fd/1" -> nullopt
std::optional<int> NamedDescriptor(std::string_view path);

// The path a name is written at: links followed as WriteFileReplacing follows them,
// the last one even when it leads nowhere yet. Two outputs whose paths agree here, or
// that are one file on disk, would be written over each other.
std::string WrittenPath(const std::string& path);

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

// Failure injection for tests of conditions that cannot be made for real here (a full
// disk; a signal between writing the new file and putting it in place).
namespace testing_hooks {
// Writes stop short after this many bytes in all (std::nullopt turns it off).
void LimitWrittenBytes(std::optional<size_t> bytes);
// The rename that puts a finished file in place fails with this errno, as a sticky
// folder refuses it to a user who does not own the file (0: turned off).
void FailRenames(int error);
// WriteFileReplacing uses a named temporary file as where unnamed files are missing.
void UseNamedTemporaryFiles(bool named);
// Called once the new file's bytes are written, before it is put in place.
void AfterTemporaryWritten(std::function<void()> hook);
}  // namespace testing_hooks

}  // namespace keyw
