// POSIX file services.
#include "platform/file_io.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

#include "platform/failure.h"

namespace keyw {

namespace {

std::mutex hooks_mutex;
std::string fail_open_path;
int fail_open_error = 0;
std::optional<size_t> write_budget;

int InjectedOpenError(const std::string& path) {
  std::lock_guard<std::mutex> lock(hooks_mutex);
  return fail_open_error != 0 && path == fail_open_path ? fail_open_error : 0;
}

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

// Asks the system to back a large buffer with huge pages where it can: filling a fresh
// buffer of tens of megabytes a small page at a time costs one page fault per 4 KiB,
// which on a virtual machine can take longer than reading the file. Only a hint.
void AdviseHugePages(char* data, size_t size) {
  constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
  if (size < 2 * kHugePage) return;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHugePage - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Reads fd to its end and closes it. path is only for the message when the file turns
// out to hold more than kMaxReadBytes (also one that grows while it is read).
std::string ReadOpenFile(int fd, size_t size_hint, const std::string& path) {
  if (size_hint > kMaxReadBytes) {
    ::close(fd);
    throw Failure(CannotOpenMessage(path, EFBIG));
  }
  std::string bytes;
  bytes.reserve(size_hint);
  AdviseHugePages(bytes.data(), bytes.capacity());
  std::vector<char> chunk(size_hint > 0 && size_hint < (1u << 20) ? size_hint + 1 : (1u << 20));
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      throw Failure("Stream read error");
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<size_t>(n) > kMaxReadBytes) {
      ::close(fd);
      throw Failure(CannotOpenMessage(path, EFBIG));
    }
    bytes.append(chunk.data(), static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

}  // namespace

std::string AbsolutePath(std::string_view path) {
  std::string full;
  if (path.empty() || path.front() != '/') {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr && errno == ERANGE) {
      buffer.resize(buffer.size() * 2);
    }
    full = buffer.data();
    full += '/';
  }
  full += path;

  std::vector<std::string_view> parts;
  std::string_view rest(full);
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string clean;
  for (const std::string_view part : parts) {
    clean += '/';
    clean += part;
  }
  return clean.empty() ? "/" : clean;
}

std::string SystemErrorText(int error) {
  char buffer[512];
  std::string text = ::strerror_r(error, buffer, sizeof buffer);  // GNU: returns the text
  while (!text.empty()) {
    const unsigned char last = static_cast<unsigned char>(text.back());
    if (last != '.' && last != ' ' && last != '\r' && last != '\n' && last != '\t') break;
    text.pop_back();
  }
  return text;
}

std::string CannotOpenMessage(std::string_view path, int error) {
  return "Cannot open file \"" + AbsolutePath(path) + "\". " + SystemErrorText(error);
}

std::string CannotCreateMessage(std::string_view path, int error) {
  return "Cannot create file \"" + AbsolutePath(path) + "\". " + SystemErrorText(error);
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> ReadRegularFile(const std::string& path) {
  if (!IsRegularFile(path)) return std::nullopt;
  if (const int injected = InjectedOpenError(path)) throw Failure(CannotOpenMessage(path, injected));
  // O_NONBLOCK: should the name have turned into a pipe since the test above, the open
  // must not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw Failure(CannotOpenMessage(path, errno));
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  return ReadOpenFile(fd, static_cast<size_t>(st.st_size), path);
}

std::string ReadWholeFile(const std::string& path) {
  if (const int injected = InjectedOpenError(path)) throw Failure(CannotOpenMessage(path, injected));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Failure(CannotOpenMessage(path, errno));
  struct stat st;
  const size_t hint = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) : 0;
  return ReadOpenFile(fd, hint, path);
}

namespace {

// Writes bytes straight into the device or pipe at path. O_NONBLOCK keeps the open from
// waiting for a pipe's reader (there is none: ENXIO); the writes then block as usual.
void WriteIntoSpecialFile(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw Failure(CannotCreateMessage(path, errno));
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  errno = 0;
  const bool written = WriteAll(fd, bytes);
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) throw Failure("Stream write error");
}

}  // namespace

void WriteFileReplacing(const std::string& path, std::string_view bytes) {
  // A device or a pipe takes the bytes itself: a new file renamed over it would put a
  // plain file in its place (for a root user, over /dev/null).
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    WriteIntoSpecialFile(path, bytes);
    return;
  }
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(random() % 100000);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw Failure(CannotCreateMessage(path, errno));
  errno = 0;
  const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    ::unlink(temp.c_str());
    throw Failure("Stream write error");
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    throw Failure(CannotCreateMessage(path, error));
  }
}

std::string ReportFilePath() {
  // HOME wins when it names something, as it does for Qt, GLib and the shell, so a user
  // (or a test) that moves HOME moves the report with it.
  std::string home;
  if (const char* env = std::getenv("HOME")) home = env;
  if (home.empty()) {
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
      home = pw->pw_dir;
    }
  }
  if (home.empty() || home.back() != '/') home += '/';
  return home + "keyw.txt";
}

std::string ApplicationTitle(std::string_view executable_path) {
  const size_t slash = executable_path.rfind('/');
  std::string title(slash == std::string_view::npos ? executable_path
                                                    : executable_path.substr(slash + 1));
  const size_t dot = title.find('.');
  if (dot != std::string::npos) title.resize(dot);
  for (size_t i = 1; i < title.size(); ++i) {
    if (title[i] >= 'A' && title[i] <= 'Z') title[i] = static_cast<char>(title[i] + 32);
  }
  return title;
}

namespace testing_hooks {

void FailOpenForReading(const std::string& path, int error) {
  std::lock_guard<std::mutex> lock(hooks_mutex);
  fail_open_path = path;
  fail_open_error = error;
}

void LimitWrittenBytes(std::optional<size_t> bytes) {
  std::lock_guard<std::mutex> lock(hooks_mutex);
  write_budget = bytes;
}

}  // namespace testing_hooks

}  // namespace keyw
