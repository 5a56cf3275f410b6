// Replacing a file safely: the new bytes go to a new file that takes the old one's place
// only when complete, keeping the user's links, modes and owner.
#include "platform/file_replacing.h"

#include <fcntl.h>
#include <dirent.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cerrno>
#include <climits>
#include <ctime>
#include <csignal>
#include <mutex>
#include <random>
#include <utility>
#include <vector>

#include "platform/failure.h"
#include "platform/paths.h"

namespace keyw {

namespace {

// What the testing hooks set.
std::mutex hooks_mutex;
std::optional<size_t> write_budget;
bool force_named_temporary = false;
int rename_error = 0;
std::function<void()> after_temporary_written;

// One file is replaced at a time, so that one set of TemporaryNameGuard's state serves.
std::mutex write_mutex;

// Writes all of bytes to fd; false (errno set) when the system stores fewer.
bool WriteAll(int fd, std::string_view bytes) {
  size_t allowed = bytes.size();
  {
    std::lock_guard<std::mutex> lock(hooks_mutex);
    if (write_budget) {
      allowed = std::min(allowed, *write_budget);
      *write_budget -= allowed;
    }
  }
  size_t done = 0;
  while (done < allowed) {
    const ssize_t n = ::write(fd, bytes.data() + done, allowed - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  if (done < bytes.size()) {
    if (errno == 0) errno = ENOSPC;
    return false;
  }
  return true;
}

std::string CannotWriteMessage(std::string_view path, int error) {
  return "Cannot write \"" + AbsolutePath(path) + "\": " + SystemErrorText(error);
}

[[noreturn]] void ThrowWriteError(std::string_view path, int error) {
  throw Failure("Stream write error", CannotWriteMessage(path, error == 0 ? EIO : error));
}

// Writes bytes to descriptor, one the process has open, where it stands: appended for a
// file opened to append ("2>> log"), into the pipe or terminal it is. The descriptor
// stays open.
void WriteIntoDescriptor(const std::string& path, int descriptor, std::string_view bytes) {
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags == -1) throw Failure(CannotCreateMessage(path, EBADF));
  if ((flags & O_ACCMODE) == O_RDONLY) throw Failure(CannotCreateMessage(path, EBADF));
  errno = 0;
  if (!WriteAll(descriptor, bytes)) ThrowWriteError(path, errno);
}

// Writes bytes straight into the device or pipe at path. O_NONBLOCK keeps the open from
// waiting for a pipe's reader (there is none: ENXIO); the writes then block as usual.
void WriteIntoSpecialFile(const std::string& path, const std::string& target, std::string_view bytes) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw Failure(CannotCreateMessage(path, errno));
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  errno = 0;
  const bool written = WriteAll(fd, bytes);
  int error = errno;
  const bool closed = ::close(fd) == 0;
  if (written && !closed) error = errno;
  if (!written || !closed) ThrowWriteError(path, error);
}

// The file a path stands for when it is written: links are followed, each relative to
// the folder that holds it, so that a report reached through a link is replaced in its
// target's folder and the link stays. A dangling link gives the path it leads to. A name
// of one of the process's open descriptors ends the walk: what its link leads to is no
// file to replace (a pipe's "pipe:[...]") or one the descriptor already writes into.
std::string FollowLinks(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    if (NamedDescriptor(current)) return current;
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::vector<char> buffer(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(current.c_str(), buffer.data(), buffer.size());
    if (n < 0 || static_cast<size_t>(n) >= buffer.size()) return current;  // changed meanwhile: let the open tell
    const std::string link(buffer.data(), static_cast<size_t>(n));
    if (link.starts_with('/')) {
      current = link;
    } else {
      const size_t slash = current.rfind('/');
      current = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + link;
    }
  }
  throw Failure(CannotCreateMessage(path, ELOOP));
}

// The folder that holds target ("." for a bare name) and target's last name, empty when
// target ends in "/".
std::pair<std::string, std::string> FolderAndName(const std::string& target) {
  const size_t slash = target.rfind('/');
  return {slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash),
          slash == std::string::npos ? target : target.substr(slash + 1)};
}

// A named temporary file's removal when SIGINT, SIGTERM or SIGHUP ends the program while
// the file exists. Only signals whose action is to end the program are watched; the
// handler removes the file, puts the old action back and raises the signal again.
class TemporaryNameGuard {
 public:
  TemporaryNameGuard(int folder_fd, const std::string& name) {
    name.copy(name_, sizeof name_ - 1);
    name_[std::min(name.size(), sizeof name_ - 1)] = '\0';
    folder_fd_ = folder_fd;
    for (size_t i = 0; i < kSignals.size(); ++i) {
      struct sigaction current {};
      installed_[i] = false;
      if (::sigaction(kSignals[i], nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
      struct sigaction action {};
      action.sa_handler = &TemporaryNameGuard::Remove;
      sigemptyset(&action.sa_mask);
      installed_[i] = ::sigaction(kSignals[i], &action, &old_[i]) == 0;
    }
    armed_ = 1;
  }
  ~TemporaryNameGuard() {
    armed_ = 0;
    for (size_t i = 0; i < kSignals.size(); ++i) {
      if (installed_[i]) ::sigaction(kSignals[i], &old_[i], nullptr);
    }
  }
  TemporaryNameGuard(const TemporaryNameGuard&) = delete;
  TemporaryNameGuard& operator=(const TemporaryNameGuard&) = delete;

 private:
  static constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};

  static void Remove(int signal) {
    if (armed_) ::unlinkat(folder_fd_, name_, 0);
    for (size_t i = 0; i < kSignals.size(); ++i) {
      if (kSignals[i] == signal && installed_[i]) ::sigaction(signal, &old_[i], nullptr);
    }
    ::raise(signal);
  }

  // One report is written at a time (write_mutex), so one set of these serves.
  static inline char name_[NAME_MAX + 1];
  static inline volatile sig_atomic_t folder_fd_ = -1;
  static inline volatile sig_atomic_t armed_ = 0;
  static inline std::array<struct sigaction, 3> old_{};
  static inline std::array<bool, 3> installed_{};
};

constexpr std::string_view kTemporaryPrefix = ".keyw-";

// A short name for a temporary file beside the report, with the process id so that a
// name a kill left behind can be told from one in use: its length never depends on the
// report's, so a report name that fits always has a temporary that fits.
std::string TemporaryName() {
  static std::random_device random;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name(kTemporaryPrefix);
  name += std::to_string(::getpid());
  name += '-';
  for (int i = 0; i < 8; ++i) name += kHex[random() % 16];
  return name;
}

// Removes from the folder the temporary names of processes that no longer run (a
// SIGKILL between linking a finished file in and renaming it over the report leaves
// one), once unchanged for a minute: another machine's process, whose id means nothing
// here, is done with a name by then. Only regular files of this user are touched.
void RemoveStaleTemporaryNames(int folder_fd) {
  const int fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return;
  }
  const time_t now = ::time(nullptr);
  while (const struct dirent* entry = ::readdir(listing)) {
    const std::string_view name(entry->d_name);
    if (!name.starts_with(kTemporaryPrefix)) continue;
    const std::string_view rest = name.substr(kTemporaryPrefix.size());
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0) continue;
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + dash, pid);
    if (error != std::errc() || end != rest.data() + dash || pid <= 0 || pid == ::getpid()) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat st;
    if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || now - st.st_mtime < 60) {
      continue;
    }
    ::unlinkat(fd, entry->d_name, 0);
  }
  ::closedir(listing);
}

// Gives the new file the old one's permission bits, and as root its owner too.
void TakeOverOwnership(int fd, const struct stat* old) {
  if (old == nullptr) return;
  if (::geteuid() == 0 && ::fchown(fd, old->st_uid, old->st_gid) != 0) {
    // The owner stays root; the permission bits are still the old ones.
  }
  ::fchmod(fd, old->st_mode & 07777);
}

// Writes bytes to fd, a new file, makes them durable and closes it; throws on failure.
void WriteNewFile(int fd, const std::string& path, std::string_view bytes, const struct stat* old) {
  errno = 0;
  bool written = WriteAll(fd, bytes);
  int error = errno;
  if (written) {
    TakeOverOwnership(fd, old);
    written = ::fsync(fd) == 0;
    error = errno;
  }
  if (!written) {
    ::close(fd);
    ThrowWriteError(path, error);
  }
  if (after_temporary_written) after_temporary_written();
}

// The rename over an existing report was refused, as a sticky folder refuses it to a
// user who does not own the report: the caller writes the report in place.
struct RenameRefused {
  int error = 0;
};

// Renames the named temporary file over the report; removes it when that fails.
void RenameOver(int folder_fd, const std::string& temp, const std::string& name, const std::string& path,
                bool replacing) {
  const int result = rename_error != 0 ? (errno = rename_error, -1)
                                       : ::renameat(folder_fd, temp.c_str(), folder_fd, name.c_str());
  if (result != 0) {
    const int error = errno;
    ::unlinkat(folder_fd, temp.c_str(), 0);
    if (replacing && (error == EPERM || error == EACCES)) throw RenameRefused{error};
    throw Failure(CannotCreateMessage(path, error));
  }
}

// The report through an unnamed file (O_TMPFILE): nothing has a name until the complete
// file is linked in, so a kill at any moment leaves no file behind. false, with nothing
// changed, when the file system cannot name an unnamed file; throws on other failures.
bool ReplaceThroughUnnamedFile(int fd, int folder_fd, const std::string& name, const std::string& path,
                               std::string_view bytes, const struct stat* old) {
  WriteNewFile(fd, path, bytes, old);
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  // Through /proc; without it, AT_EMPTY_PATH, which only a privileged user may use.
  auto link_as = [&](const std::string& as) -> int {
    if (::linkat(AT_FDCWD, self.c_str(), folder_fd, as.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != ENOENT) return errno;
    return ::linkat(fd, "", folder_fd, as.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
  };
  if (old == nullptr) {
    // No report yet: the finished file takes the report's name directly.
    const int error = link_as(name);
    if (error == 0) {
      ::close(fd);
      return true;
    }
    if (error != EEXIST) {
      ::close(fd);
      if (error == ENOENT || error == EPERM || error == EOPNOTSUPP) return false;
      throw Failure(CannotCreateMessage(path, error));
    }
  }
  // A report exists: the finished file gets a temporary name for the rename over it,
  // watched so that SIGINT or SIGTERM in between remove it.
  RemoveStaleTemporaryNames(folder_fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = TemporaryName();
    TemporaryNameGuard guard(folder_fd, temp);
    const int error = link_as(temp);
    if (error == EEXIST) continue;
    ::close(fd);
    if (error != 0) {
      if (error == ENOENT || error == EPERM || error == EOPNOTSUPP) return false;
      throw Failure(CannotCreateMessage(path, error));
    }
    RenameOver(folder_fd, temp, name, path, old != nullptr);
    return true;
  }
  ::close(fd);
  throw Failure(CannotCreateMessage(path, EEXIST));
}

// The report through a named temporary file beside it, for file systems without unnamed
// files: the name is removed when the write fails and when SIGINT, SIGTERM or SIGHUP
// end the program meanwhile.
void ReplaceThroughNamedFile(int folder_fd, const std::string& name, const std::string& path,
                             std::string_view bytes, const struct stat* old) {
  RemoveStaleTemporaryNames(folder_fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = TemporaryName();
    TemporaryNameGuard guard(folder_fd, temp);
    // Private while it is written when it replaces a report; as a new file would be
    // made otherwise.
    const int fd = ::openat(folder_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                            old != nullptr ? 0600 : 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) throw Failure(CannotCreateMessage(path, errno));
    try {
      WriteNewFile(fd, path, bytes, old);
    } catch (...) {
      ::unlinkat(folder_fd, temp.c_str(), 0);
      throw;
    }
    if (::close(fd) != 0) {
      const int error = errno;
      ::unlinkat(folder_fd, temp.c_str(), 0);
      ThrowWriteError(path, error);
    }
    RenameOver(folder_fd, temp, name, path, old != nullptr);
    return;
  }
  throw Failure(CannotCreateMessage(path, EEXIST));
}

// A report that the user may write in a folder where he may not make files: written in
// place, all bytes prepared first and the old length cut off only after them. Not safe
// against a crash in the middle, but the only way that keeps the user's file.
void ReplaceInPlace(const std::string& target, const std::string& path, std::string_view bytes,
                    int folder_error) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) throw Failure(CannotCreateMessage(path, errno == EACCES ? folder_error : errno));
  errno = 0;
  bool written = WriteAll(fd, bytes);
  int error = errno;
  if (written) {
    written = ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0;
    error = errno;
  }
  const bool closed = ::close(fd) == 0;
  if (written && !closed) error = errno;
  if (!written || !closed) ThrowWriteError(path, error);
}

}  // namespace

void WriteFileReplacing(const std::string& path, std::string_view bytes) {
  std::lock_guard<std::mutex> lock(write_mutex);
  const std::string target = FollowLinks(path);
  if (const std::optional<int> descriptor = NamedDescriptor(target)) {
    WriteIntoDescriptor(path, *descriptor, bytes);
    return;
  }
  struct stat old;
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) throw Failure(CannotCreateMessage(path, EISDIR));
  // A device or a pipe takes the bytes itself: a new file renamed over it would put a
  // plain file in its place (for a root user, over /dev/null).
  if (exists && !S_ISREG(old.st_mode)) {
    WriteIntoSpecialFile(path, target, bytes);
    return;
  }
  const auto [folder, name] = FolderAndName(target);
  if (name.empty()) throw Failure(CannotCreateMessage(path, EISDIR));
  const int folder_fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) throw Failure(CannotCreateMessage(path, errno));
  struct FolderCloser {
    int fd;
    ~FolderCloser() { ::close(fd); }
  } closer{folder_fd};
  const struct stat* previous = exists ? &old : nullptr;

  const int fd = force_named_temporary ? -1 : ::openat(folder_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  const int error = force_named_temporary ? EOPNOTSUPP : errno;
  try {
    if (fd >= 0) {
      if (ReplaceThroughUnnamedFile(fd, folder_fd, name, path, bytes, previous)) return;
    } else if ((error == EACCES || error == EPERM) && exists) {
      ReplaceInPlace(target, path, bytes, error);
      return;
    } else if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL) {
      throw Failure(CannotCreateMessage(path, error));
    }
    ReplaceThroughNamedFile(folder_fd, name, path, bytes, previous);
  } catch (const RenameRefused& refused) {
    ReplaceInPlace(target, path, bytes, refused.error);
  }
}

namespace {

constexpr size_t kReplacingBufferBytes = size_t{1} << 20;

// A file's bytes mapped for reading, for the cases where a streamed file must be
// written again the ordinary way.
class MappedBytes {
 public:
  explicit MappedBytes(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) throw Failure("Stream read error", "Cannot read a new file: " + SystemErrorText(errno));
    size_ = static_cast<size_t>(st.st_size);
    if (size_ == 0) return;
    void* data = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) throw Failure("Stream read error", "Cannot read a new file: " + SystemErrorText(errno));
    data_ = data;
  }
  ~MappedBytes() {
    if (data_ != nullptr) ::munmap(data_, size_);
  }
  MappedBytes(const MappedBytes&) = delete;
  MappedBytes& operator=(const MappedBytes&) = delete;
  std::string_view View() const { return {static_cast<const char*>(data_), data_ == nullptr ? 0 : size_}; }

 private:
  void* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path)) {
  if (force_named_temporary) return;
  std::string target;
  try {
    target = FollowLinks(path_);
  } catch (const Failure&) {
    return;  // Commit tells
  }
  if (NamedDescriptor(target)) return;
  struct stat st;
  if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return;
  auto [folder, name] = FolderAndName(target);
  if (name.empty()) return;
  folder_fd_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd_ < 0) return;
  // Readable too: Commit maps it when it must write the bytes again another way.
  fd_ = ::openat(folder_fd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    ::close(folder_fd_);
    folder_fd_ = -1;
    return;
  }
  target_ = std::move(target);
  name_ = std::move(name);
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) ::close(fd_);  // an unnamed file goes with its last descriptor
  if (folder_fd_ >= 0) ::close(folder_fd_);
}

void ReplacingFile::Write(std::string_view bytes) {
  if (fd_ < 0) {
    buffer_ += bytes;
    return;
  }
  if (error_ != 0) return;
  if (buffer_.size() + bytes.size() <= kReplacingBufferBytes) {
    buffer_ += bytes;
    return;
  }
  Flush();
  if (bytes.size() < kReplacingBufferBytes) {
    buffer_ += bytes;
  } else {
    WriteOut(bytes);
  }
}

void ReplacingFile::Flush() {
  if (!buffer_.empty()) WriteOut(buffer_);
  buffer_.clear();
}

void ReplacingFile::WriteOut(std::string_view bytes) {
  if (error_ != 0) return;
  errno = 0;
  if (!WriteAll(fd_, bytes)) {
    error_ = errno == 0 ? EIO : errno;
    return;
  }
  // The disk starts on these bytes now, while the run goes on, rather than on all of a
  // large output at the sync; it is only advice, so a failure changes nothing.
  ::sync_file_range(fd_, static_cast<off_t>(written_), static_cast<off_t>(bytes.size()), SYNC_FILE_RANGE_WRITE);
  written_ += bytes.size();
}

void ReplacingFile::Sync() {
  if (fd_ < 0) return;
  Flush();
  if (error_ == 0 && ::fsync(fd_) != 0) error_ = errno == 0 ? EIO : errno;
}

void ReplacingFile::Commit() {
  if (fd_ < 0) {
    WriteFileReplacing(path_, buffer_);
    buffer_ = std::string();
    return;
  }
  Flush();
  const int fd = std::exchange(fd_, -1);
  struct Closer {
    int fd;
    bool owned = true;
    ~Closer() {
      if (owned) ::close(fd);
    }
  } closer{fd};
  if (error_ != 0) ThrowWriteError(path_, error_);
  // The bytes stay readable when the file has to be written again another way.
  const MappedBytes bytes(fd);
  {
    std::lock_guard<std::mutex> lock(write_mutex);
    // The target as it is now, after the time the bytes took.
    const std::string target = FollowLinks(path_);
    struct stat old;
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (target == target_ && (!exists || S_ISREG(old.st_mode))) {
      const struct stat* previous = exists ? &old : nullptr;
      closer.owned = false;  // closed by what follows, in every case
      try {
        if (ReplaceThroughUnnamedFile(fd, folder_fd_, name_, path_, {}, previous)) return;
        ReplaceThroughNamedFile(folder_fd_, name_, path_, bytes.View(), previous);
      } catch (const RenameRefused& refused) {
        ReplaceInPlace(target, path_, bytes.View(), refused.error);
      }
      return;
    }
  }
  // Another file or no regular file by now: written as any other.
  WriteFileReplacing(path_, bytes.View());
}

std::string WrittenPath(const std::string& path) { return FollowLinks(path); }

std::optional<int> NamedDescriptor(std::string_view path) {
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  std::string_view number;
  if (path.starts_with("/dev/fd/")) {
    number = path.substr(8);
  } else if (path.starts_with("/proc/self/fd/")) {
    number = path.substr(14);
  } else {
    return std::nullopt;
  }
  int descriptor = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), descriptor);
  if (error != std::errc() || end != number.data() + number.size() || number.empty() || number[0] == '+' ||
      descriptor < 0) {
    return std::nullopt;
  }
  return descriptor;
}

namespace testing_hooks {

void LimitWrittenBytes(std::optional<size_t> bytes) {
  std::lock_guard<std::mutex> lock(hooks_mutex);
  write_budget = bytes;
}

void UseNamedTemporaryFiles(bool named) { force_named_temporary = named; }

void FailRenames(int error) { rename_error = error; }

void AfterTemporaryWritten(std::function<void()> hook) { after_temporary_written = std::move(hook); }

}  // namespace testing_hooks

}  // namespace keyw
