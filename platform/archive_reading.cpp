#include "platform/archive_reading.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/failure.h"
#include "platform/gzip_members.h"
#include "platform/paths.h"

namespace keyw {

namespace {

// Large blocks: a gigabyte of WARC goes through in a thousand reads.
constexpr size_t kReadBlockBytes = size_t{1} << 20;

// What a sparse entry's holes read as.
constexpr size_t kZeroBytes = size_t{64} << 10;
const char kZeros[kZeroBytes] = {};

// The first bytes of a file, read before libarchive sees it: enough to tell gzip data
// and a file of zeros (what a crash leaves) without reading a device that never ends.
constexpr size_t kFirstBytes = size_t{64} << 10;

// The first text of gzip data that libarchive is shown to tell a zip or tar file from
// a stream (a tar header is 512 bytes).
constexpr size_t kGzipProbeBytes = size_t{64} << 10;

// libarchive's reason, as one line of a message: some of its reasons end with a line
// break ("ZIP uncompressed data is wrong size (read 307, expected 312)\n").
std::string ErrorText(::archive* archive) {
  const char* text = ::archive_error_string(archive);
  std::string reason = text != nullptr ? text : "";
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ')) {
    reason.pop_back();
  }
  if (!reason.empty()) return reason;
  const int error = ::archive_errno(archive);
  return error > 0 ? SystemErrorText(error) : "unreadable data";
}

ssize_t ReadRetrying(int fd, void* data, size_t size) {
  ssize_t got;
  do {
    got = ::read(fd, data, size);
  } while (got < 0 && errno == EINTR);
  return got;
}

// A file's bytes for the gzip reader: at any offset for a regular file; for a pipe or a
// device only onward, the first bytes (read already) given again.
class FileInput final : public ByteInput {
 public:
  FileInput(int fd, bool regular, std::string_view first_bytes)
      : fd_(fd), regular_(regular), first_bytes_(regular ? std::string_view() : first_bytes) {}

  ssize_t ReadAt(void* data, size_t size, uint64_t offset) override {
    if (regular_) return ::pread(fd_, data, size, static_cast<off_t>(offset));
    if (offset != position_) {
      errno = ESPIPE;
      return -1;
    }
    ssize_t got;
    if (position_ < first_bytes_.size()) {
      got = static_cast<ssize_t>(std::min(size, first_bytes_.size() - position_));
      std::memcpy(data, first_bytes_.data() + position_, static_cast<size_t>(got));
    } else {
      got = ::read(fd_, data, size);
    }
    if (got > 0) position_ += static_cast<uint64_t>(got);
    return got;
  }
  bool Seekable() const override { return regular_; }

 private:
  int fd_;
  bool regular_;
  std::string_view first_bytes_;
  uint64_t position_ = 0;
};

}  // namespace

ArchiveReader::ArchiveReader(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw Failure(CannotOpenMessage(path, errno));
  struct stat st;
  if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd_);
    throw Failure(CannotOpenMessage(path, error));
  }
  regular_ = S_ISREG(st.st_mode);
  try {
    ReadFirstBytes();
    if (first_bytes_.starts_with("\x1f\x8b")) {
      // Gzip data: undone here; libarchive is opened on its text at the first entry.
      input_ = std::make_unique<FileInput>(fd_, regular_, first_bytes_);
      gzip_ = std::make_unique<GzipMembers>(*input_);
    } else {
      OpenArchive(!regular_);
    }
  } catch (...) {
    gzip_.reset();
    ::close(fd_);
    fd_ = -1;
    throw;
  }
}

ArchiveReader::~ArchiveReader() {
  if (archive_ != nullptr) ::archive_read_free(archive_);
  gzip_.reset();
  if (fd_ >= 0) ::close(fd_);
}

void ArchiveReader::ReadFirstBytes() {
  first_bytes_.resize(kFirstBytes);
  size_t got = 0;
  bool whole = false;
  while (got < kFirstBytes) {
    ssize_t n;
    do {
      n = regular_ ? ::pread(fd_, first_bytes_.data() + got, kFirstBytes - got, static_cast<off_t>(got))
                   : ::read(fd_, first_bytes_.data() + got, kFirstBytes - got);
    } while (n < 0 && errno == EINTR);
    if (n < 0) throw Failure(SystemErrorText(errno));
    if (n == 0) {
      whole = true;
      break;
    }
    got += static_cast<size_t>(n);
  }
  first_bytes_.resize(got);
  first_.size = got;
  first_.whole = whole;
  first_.leading_zeros = static_cast<size_t>(
      std::find_if(first_bytes_.begin(), first_bytes_.end(), [](char c) { return c != '\0'; }) - first_bytes_.begin());
}

void ArchiveReader::OpenArchive(bool from_feed) {
  archive_ = ::archive_read_new();
  if (archive_ == nullptr) throw std::bad_alloc();
  ::archive_read_support_filter_all(archive_);
  ::archive_read_support_format_zip(archive_);
  ::archive_read_support_format_tar(archive_);
  ::archive_read_support_format_empty(archive_);
  // Anything that is no zip or tar: libarchive bids the raw format last, so it only
  // takes what no other format claims.
  ::archive_read_support_format_raw(archive_);
  int status;
  if (from_feed) {
    // A pipe, a device or gzip text: its first bytes were read here, and are given
    // again before the rest.
    feed_again_ = gzip_ ? std::string_view(gzip_start_) : std::string_view(first_bytes_);
    status = ::archive_read_open(archive_, this, nullptr, &ArchiveReader::Feed, nullptr);
  } else {
    status = ::archive_read_open_fd(archive_, fd_, kReadBlockBytes);
  }
  if (status != ARCHIVE_OK) {
    // The first block is read at the open: an unreadable file, or a compressed one cut
    // short before its first bytes, ends here.
    const std::string reason = ErrorText(archive_);
    ::archive_read_free(archive_);
    archive_ = nullptr;
    throw Failure(reason);
  }
}

ssize_t ArchiveReader::Feed(::archive* archive, void* self, const void** buffer) {
  // Nothing may be thrown through libarchive's frames. libarchive keeps the message
  // set here as the reason the entry or the archive fails.
  std::optional<ArchiveDamage> damage;
  try {
    const std::string_view block = static_cast<ArchiveReader*>(self)->FeedBlock(&damage);
    if (!damage) {
      *buffer = block.data();
      return static_cast<ssize_t>(block.size());
    }
  } catch (...) {
    damage = ArchiveDamage{CaughtFailure(), true};
  }
  ::archive_set_error(archive, -1, "%s", damage->reason.c_str());
  return ARCHIVE_FATAL;
}

std::string_view ArchiveReader::FeedBlock(std::optional<ArchiveDamage>* damage) {
  if (!feed_again_.empty()) return std::exchange(feed_again_, {});
  // Inside a zip or tar file, gzip data lost is the end of what can be read.
  if (gzip_) return FeedGzipRest(damage);
  if (!feed_block_) feed_block_ = std::make_unique_for_overwrite<char[]>(kReadBlockBytes);
  const ssize_t got = ReadRetrying(fd_, feed_block_.get(), kReadBlockBytes);
  if (got < 0) {
    *damage = ArchiveDamage{SystemErrorText(errno), true};
    return {};
  }
  return {feed_block_.get(), static_cast<size_t>(got)};
}

std::string_view ArchiveReader::FeedGzipRest(std::optional<ArchiveDamage>* damage) {
  if (gzip_start_damage_) {
    *damage = std::exchange(gzip_start_damage_, std::nullopt);
    return {};
  }
  return gzip_->NextBlock(damage);
}

bool ArchiveReader::OpenGzip(std::optional<ArchiveDamage>* damage) {
  while (gzip_start_.size() < kGzipProbeBytes) {
    std::optional<ArchiveDamage> block_damage;
    const std::string_view block = gzip_->NextBlock(&block_damage);
    if (block_damage) {
      // Damage before any text is told now, and the reading goes on after it.
      if (gzip_start_.empty()) {
        if (block_damage->fatal) ended_ = true;
        *damage = std::move(block_damage);
        return false;
      }
      gzip_start_damage_ = std::move(block_damage);
      break;
    }
    if (block.empty()) break;
    gzip_start_.append(block);
  }
  gzip_opened_ = true;
  // libarchive tells a zip or tar file by its first text; anything else is a stream.
  ::archive* probe = ::archive_read_new();
  if (probe == nullptr) throw std::bad_alloc();
  ::archive_read_support_filter_all(probe);
  ::archive_read_support_format_zip(probe);
  ::archive_read_support_format_tar(probe);
  archive_entry* header = nullptr;
  const bool holds_archive =
      !gzip_start_.empty() && ::archive_read_open_memory(probe, gzip_start_.data(), gzip_start_.size()) == ARCHIVE_OK &&
      ::archive_read_next_header(probe, &header) >= ARCHIVE_WARN;
  ::archive_read_free(probe);
  if (holds_archive) {
    OpenArchive(true);
  } else {
    gzip_stream_ = true;
  }
  return true;
}

std::optional<ArchiveDamage> ArchiveReader::Damage(int status) {
  if (status == ARCHIVE_FATAL) ended_ = true;
  return ArchiveDamage{ErrorText(archive_), status == ARCHIVE_FATAL};
}

bool ArchiveReader::Next(Entry* entry, std::optional<ArchiveDamage>* damage) {
  damage->reset();
  if (ended_) return false;
  if (gzip_ && !gzip_opened_) {
    try {
      if (!OpenGzip(damage)) return false;
    } catch (const Failure& failure) {
      ended_ = true;
      *damage = ArchiveDamage{failure.InFull(), true};
      return false;
    }
  }
  if (gzip_stream_) {
    // The text of gzip data as one entry.
    if (stream_given_) {
      ended_ = true;
      return false;
    }
    stream_given_ = true;
    *entry = Entry{};
    entry->type = EntryType::kStream;
    return true;
  }
  archive_entry* header = nullptr;
  const int status = archive_ended_ ? ARCHIVE_EOF : ::archive_read_next_header(archive_, &header);
  if (status == ARCHIVE_EOF) {
    // A zip or tar file ends before its gzip data does: what comes after it is read to
    // the end, so that damaged members and bytes that are no member are told.
    archive_ended_ = true;
    while (gzip_) {
      const std::string_view rest = FeedGzipRest(damage);
      if (*damage) {
        if ((*damage)->fatal) ended_ = true;
        return false;
      }
      if (rest.empty()) break;
    }
    ended_ = true;
    return false;
  }
  // A warning (an unknown extended attribute, a name in another charset) leaves the
  // entry readable.
  if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
    *damage = Damage(status);
    return false;
  }
  next_offset_ = 0;
  entry_size_ = 0;
  hole_left_ = 0;
  pending_ = {};
  *entry = Entry{};
  if (::archive_format(archive_) == ARCHIVE_FORMAT_RAW) {
    entry->type = EntryType::kStream;
    return true;
  }
  const char* path = ::archive_entry_pathname(header);
  entry->path = path != nullptr ? path : "";
  if (::archive_entry_size_is_set(header) && ::archive_entry_size(header) >= 0) {
    entry->size = static_cast<uint64_t>(::archive_entry_size(header));
    entry_size_ = *entry->size;
  }
  const char* hard_link = ::archive_entry_hardlink(header);
  switch (::archive_entry_filetype(header)) {
    case AE_IFREG:
      entry->type = hard_link != nullptr && entry->size.value_or(0) == 0 ? EntryType::kLink : EntryType::kFile;
      if (entry->type == EntryType::kLink) entry->link_target = hard_link;
      break;
    case AE_IFDIR:
      entry->type = EntryType::kFolder;
      break;
    case AE_IFLNK: {
      entry->type = EntryType::kLink;
      const char* target = ::archive_entry_symlink(header);
      entry->link_target = target != nullptr ? target : "";
      break;
    }
    default:
      // A hard link comes with no file type of its own in some formats.
      if (hard_link != nullptr) {
        entry->type = EntryType::kLink;
        entry->link_target = hard_link;
      } else {
        entry->type = EntryType::kOther;
      }
      break;
  }
  return true;
}

std::string_view ArchiveReader::NextBlock(std::optional<ArchiveDamage>* damage) {
  damage->reset();
  if (hole_left_ > 0) {
    const size_t size = static_cast<size_t>(std::min<uint64_t>(hole_left_, kZeroBytes));
    hole_left_ -= size;
    next_offset_ += size;
    return {kZeros, size};
  }
  if (!pending_.empty()) {
    const std::string_view block = pending_;
    pending_ = {};
    next_offset_ += block.size();
    return block;
  }
  if (ended_) return {};
  if (gzip_stream_) {
    if (!gzip_start_given_) {
      gzip_start_given_ = true;
      if (!gzip_start_.empty()) return gzip_start_;
    }
    std::string().swap(gzip_start_);
    const std::string_view block = FeedGzipRest(damage);
    if (*damage && (*damage)->fatal) ended_ = true;
    return block;
  }
  const void* data = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  int status;
  do {
    status = ::archive_read_data_block(archive_, &data, &size, &offset);
  } while (status == ARCHIVE_OK && size == 0);
  if (status == ARCHIVE_EOF) {
    // A sparse entry may end in a hole.
    if (entry_size_ > next_offset_) {
      hole_left_ = entry_size_ - next_offset_;
      return NextBlock(damage);
    }
    return {};
  }
  // A warning here is an entry whose bytes fail their check (a zip entry's CRC): the
  // entry is lost, the archive goes on.
  if (status != ARCHIVE_OK) {
    *damage = Damage(status);
    return {};
  }
  const std::string_view block(static_cast<const char*>(data), size);
  if (offset >= 0 && static_cast<uint64_t>(offset) > next_offset_) {
    hole_left_ = static_cast<uint64_t>(offset) - next_offset_;
    pending_ = block;
    return NextBlock(damage);
  }
  next_offset_ += block.size();
  return block;
}

}  // namespace keyw
