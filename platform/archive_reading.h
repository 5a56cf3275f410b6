// Reading archives through libarchive without unpacking them to disk: a zip or tar file
// (plain or compressed with gzip, xz, zstd, bzip2, ...) entry by entry, and any other
// file, compressed or not, as one stream of its bytes (which is how a WARC file, with
// one gzip member per record or none, is read). Everything is read in archive order,
// once, a block at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct archive;

namespace keyw {

// What went wrong while reading an archive, in libarchive's or the system's words.
// fatal: nothing after it can be read; else only the entry is lost.
struct ArchiveDamage {
  std::string reason;
  bool fatal = true;
};

class ArchiveReader {
 public:
  enum class EntryType {
    kFile,    // a regular file
    kFolder,
    kLink,    // a symbolic link, or a hard link that carries no data of its own
    kOther,   // a device, a pipe, a socket
    kStream,  // no zip or tar: the file's whole (uncompressed) bytes, as one entry
  };
  struct Entry {
    std::string path;  // as the archive stores it; empty for kStream
    EntryType type = EntryType::kFile;
    std::optional<uint64_t> size;  // when the archive tells it
    std::string link_target;       // for kLink
  };

  // Opens the file at path. Throws Failure "Cannot open file ..." when it cannot be
  // opened or is a folder.
  explicit ArchiveReader(const std::string& path);
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  // The next entry into *entry; false at the end of the archive. An empty file is an
  // archive without entries. Returns false with *damage set when the entry or the
  // archive cannot be read (damage->fatal: the archive ends here).
  bool Next(Entry* entry, std::optional<ArchiveDamage>* damage);

  // The next block of the current entry's bytes, valid until the next call; empty at
  // the entry's end. Sets *damage and returns empty when the bytes cannot be read.
  // Holes of a sparse entry come as zeros.
  std::string_view NextBlock(std::optional<ArchiveDamage>* damage);

 private:
  std::optional<ArchiveDamage> Damage(int status);

  ::archive* archive_ = nullptr;
  int fd_ = -1;
  bool ended_ = false;
  uint64_t next_offset_ = 0;  // where the next block of the entry should begin
  uint64_t entry_size_ = 0;   // as the archive tells it, else 0
  uint64_t hole_left_ = 0;    // zeros still to give for a sparse entry's hole
  std::string_view pending_;  // a block that comes after a hole
};

}  // namespace keyw
