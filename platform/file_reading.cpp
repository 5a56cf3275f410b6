// Reading files: pages (regular files only), any file to its end, and files mapped for
// reading that survive being shortened by another program.
#include "platform/file_reading.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/failure.h"

namespace keyw {

namespace {

// What the testing hook sets.
std::mutex hooks_mutex;
std::string fail_open_path;
int fail_open_error = 0;

int InjectedOpenError(const std::string& path) {
  std::lock_guard<std::mutex> lock(hooks_mutex);
  return fail_open_error != 0 && path == fail_open_path ? fail_open_error : 0;
}

// Opens path for reading, whatever it names; throws "Cannot open file ..." when it cannot.
int OpenForReading(const std::string& path) {
  if (const int injected = InjectedOpenError(path)) throw Failure(CannotOpenMessage(path, injected));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Failure(CannotOpenMessage(path, errno));
  return fd;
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
// out to hold more than max_bytes (also one that grows while it is read). check, when
// given, sees the bytes read so far after each read and throws to refuse them.
std::string ReadOpenFile(int fd, size_t size_hint, const std::string& path, size_t max_bytes = kMaxReadBytes,
                         const std::function<void(std::string_view)>& check = {}) {
  if (size_hint > max_bytes) {
    ::close(fd);
    throw Failure(CannotOpenMessage(path, EFBIG));
  }
  // The bytes are read straight into the string, one byte more than the size told so
  // that the end shows without growing it; a file that grows meanwhile doubles it.
  std::string bytes;
  bytes.reserve(size_hint > 0 ? size_hint + 1 : size_t{64} << 10);
  AdviseHugePages(bytes.data(), bytes.capacity());  // before the pages are first touched
  bytes.resize(bytes.capacity());
  size_t used = 0;
  for (;;) {
    if (used == bytes.size()) {
      if (used > max_bytes) {
        ::close(fd);
        throw Failure(CannotOpenMessage(path, EFBIG));
      }
      bytes.resize(std::min(used * 2, max_bytes == SIZE_MAX ? SIZE_MAX : max_bytes + 1));
    }
    const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      throw Failure("Stream read error", "Cannot read \"" + AbsolutePath(path) + "\": " + SystemErrorText(error));
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
    if (used > max_bytes) {
      ::close(fd);
      throw Failure(CannotOpenMessage(path, EFBIG));
    }
    if (check) {
      try {
        check(std::string_view(bytes.data(), used));
      } catch (...) {
        ::close(fd);
        throw;
      }
    }
  }
  bytes.resize(used);
  ::close(fd);
  return bytes;
}

}  // namespace

std::optional<std::string> ReadRegularFile(const std::string& path, int* no_file_reason,
                                           const PathStatus* looked_up) {
  auto no_file = [no_file_reason](int reason) -> std::optional<std::string> {
    if (no_file_reason) *no_file_reason = reason;
    return std::nullopt;
  };
  const PathStatus status = looked_up != nullptr ? *looked_up : LookUpPath(path);
  if (status.error != 0) return no_file(status.error);
  if (!status.is_regular) return no_file(status.is_folder ? EISDIR : kSpecialFile);
  if (const int injected = InjectedOpenError(path)) throw Failure(CannotOpenMessage(path, injected));
  // O_NONBLOCK: should the name have turned into a pipe since the test above, the open
  // must not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // Gone, or turned into something else, since the lookup.
    if (errno == ENOENT || errno == ENOTDIR) return no_file(errno);
    throw Failure(CannotOpenMessage(path, errno));
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return no_file(error);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return no_file(S_ISDIR(st.st_mode) ? EISDIR : kSpecialFile);
  }
  return ReadOpenFile(fd, static_cast<size_t>(st.st_size), path);
}

std::string ReadWholeFile(const std::string& path) {
  const int fd = OpenForReading(path);
  struct stat st;
  const size_t hint = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) : 0;
  return ReadOpenFile(fd, hint, path);
}

void ReadInPieces(const std::string& path, const std::function<bool(std::string_view piece)>& take) {
  const int fd = OpenForReading(path);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  std::string buffer(size_t{64} << 10, '\0');
  size_t total = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Failure("Stream read error", "Cannot read \"" + AbsolutePath(path) + "\": " + SystemErrorText(errno));
    }
    if (n == 0) return;
    total += static_cast<size_t>(n);
    if (total > kMaxReadBytes) throw Failure(CannotOpenMessage(path, EFBIG));
    if (!take(std::string_view(buffer.data(), static_cast<size_t>(n)))) return;
  }
}

namespace {

// The mapped files, for the SIGBUS handler: a fault inside one of them (the file was
// shortened under the mapping) puts zero pages over the rest of the mapping and marks
// it; any other fault gets the default action again and ends the process as it would
// have. Entries are claimed and given back with atomics, so the handler takes no lock.
struct MappedRange {
  std::atomic<uintptr_t> begin{0};  // 0: free
  std::atomic<uintptr_t> end{0};
  std::atomic<bool> shortened{false};
};
constexpr int kMappedRanges = 1024;
std::array<MappedRange, kMappedRanges> mapped_ranges;

void OnBusError(int signal, siginfo_t* info, void*) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
  for (MappedRange& range : mapped_ranges) {
    const uintptr_t begin = range.begin.load();
    const uintptr_t end = range.end.load();
    if (begin == 0 || address < begin || address >= end) continue;
    const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t from = address & ~(page - 1);
    if (::mmap(reinterpret_cast<void*>(from), end - from, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
               0) == MAP_FAILED) {
      break;
    }
    range.shortened.store(true);
    return;
  }
  ::signal(signal, SIG_DFL);  // the fault repeats on return, now with the default action
}

int ClaimMappedRange(const void* map, size_t bytes) {
  static std::once_flag installed;
  std::call_once(installed, [] {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, nullptr);
  });
  for (int i = 0; i < kMappedRanges; ++i) {
    uintptr_t free = 0;
    if (mapped_ranges[i].begin.compare_exchange_strong(free, reinterpret_cast<uintptr_t>(map))) {
      mapped_ranges[i].shortened.store(false);
      mapped_ranges[i].end.store(reinterpret_cast<uintptr_t>(map) + bytes);
      return i;
    }
  }
  return -1;
}

}  // namespace

ReadOnlyFile::ReadOnlyFile(const std::string& path, const std::function<void(std::string_view)>& check_stream) {
  const int fd = OpenForReading(path);
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
      static_cast<uint64_t>(st.st_size) <= SIZE_MAX) {
    const size_t size = static_cast<size_t>(st.st_size);
    // A file of the size a page may have is read in at once; a larger one a piece at a
    // time as it is read, so that the file cache need not hold all of it.
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | (size <= kMaxReadBytes ? MAP_POPULATE : 0), fd, 0);
    if (map != MAP_FAILED) {
      slot_ = ClaimMappedRange(map, size);
      if (slot_ >= 0) {
        ::close(fd);
        map_ = map;
        map_bytes_ = size;
        bytes_ = std::string_view(static_cast<const char*>(map), size);
        return;
      }
      ::munmap(map, size);  // more files at once than the table holds: read this one
    }
  }
  const bool regular = S_ISREG(st.st_mode);
  const std::function<void(std::string_view)> no_check;
  read_ = ReadOpenFile(fd, regular ? static_cast<size_t>(st.st_size) : 0, path, regular ? kMaxReadBytes : SIZE_MAX,
                       regular ? no_check : check_stream);
  bytes_ = read_;
}

ReadOnlyFile::~ReadOnlyFile() {
  if (map_ == nullptr) return;
  ::munmap(map_, map_bytes_);
  mapped_ranges[slot_].end.store(0);
  mapped_ranges[slot_].begin.store(0);
}

bool ReadOnlyFile::Shortened() const { return slot_ >= 0 && mapped_ranges[slot_].shortened.load(); }

namespace testing_hooks {

void FailOpenForReading(const std::string& path, int error) {
  std::lock_guard<std::mutex> lock(hooks_mutex);
  fail_open_path = path;
  fail_open_error = error;
}

}  // namespace testing_hooks

}  // namespace keyw
