#include "platform/archive_reading.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/failure.h"
#include "platform/paths.h"

namespace keyw {

namespace {

// Large blocks: a gigabyte of WARC goes through in a thousand reads.
constexpr size_t kReadBlockBytes = size_t{1} << 20;

// What a sparse entry's holes read as.
constexpr size_t kZeroBytes = size_t{64} << 10;
const char kZeros[kZeroBytes] = {};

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
  archive_ = ::archive_read_new();
  if (archive_ == nullptr) {
    ::close(fd_);
    throw std::bad_alloc();
  }
  ::archive_read_support_filter_all(archive_);
  ::archive_read_support_format_zip(archive_);
  ::archive_read_support_format_tar(archive_);
  ::archive_read_support_format_empty(archive_);
  // Anything that is no zip or tar: libarchive bids the raw format last, so it only
  // takes what no other format claims.
  ::archive_read_support_format_raw(archive_);
  if (::archive_read_open_fd(archive_, fd_, kReadBlockBytes) != ARCHIVE_OK) {
    // The first block is read at the open: an unreadable file, or a compressed one cut
    // short before its first bytes, ends here.
    const std::string reason = ErrorText(archive_);
    ::archive_read_free(archive_);
    archive_ = nullptr;
    ::close(fd_);
    throw Failure(reason);
  }
}

ArchiveReader::~ArchiveReader() {
  if (archive_ != nullptr) ::archive_read_free(archive_);
  if (fd_ >= 0) ::close(fd_);
}

std::optional<ArchiveDamage> ArchiveReader::Damage(int status) {
  if (status == ARCHIVE_FATAL) ended_ = true;
  return ArchiveDamage{ErrorText(archive_), status == ARCHIVE_FATAL};
}

bool ArchiveReader::Next(Entry* entry, std::optional<ArchiveDamage>* damage) {
  damage->reset();
  if (ended_) return false;
  archive_entry* header = nullptr;
  const int status = ::archive_read_next_header(archive_, &header);
  if (status == ARCHIVE_EOF) {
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
