// Reading archives through libarchive without unpacking them to disk: a zip or tar file
// (plain or compressed with gzip, xz, zstd, bzip2, ...) entry by entry, and any other
// file, compressed or not, as one stream of its bytes (which is how a WARC file, with
// one gzip member per record or none, is read). Everything is read in archive order,
// once, a block at a time. Gzip data is undone here member by member
// (platform/gzip_members.h), so that each member is checked and damage between members
// is told rather than taken for the end of the file; libarchive reads what it holds.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct archive;

namespace keyw {

// What went wrong while reading an archive, in libarchive's, zlib's or the system's
// words. fatal: nothing after it can be read; else only the entry is lost, or for a
// stream, the bytes at this point (what follows is read on).
struct ArchiveDamage {
  std::string reason;
  bool fatal = true;
};

class ByteInput;
class GzipMembers;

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

  // Opens the file at path and reads its first 64 KiB (a pipe or a device is read no
  // further before the first entry is asked for). Throws Failure "Cannot open file ..."
  // when it cannot be opened or is a folder, and the reason when its first bytes cannot
  // be read or libarchive cannot open it.
  explicit ArchiveReader(const std::string& path);
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  // The next entry into *entry; false at the end of the archive. An empty file is an
  // archive without entries. Returns false with *damage set when the entry or the
  // archive cannot be read (damage->fatal: the archive ends here; else the next call
  // reads on: gzip data lost before the first entry).
  bool Next(Entry* entry, std::optional<ArchiveDamage>* damage);

  // The next block of the current entry's bytes, valid until the next call; empty at
  // the entry's end. Sets *damage and returns empty when the bytes cannot be read; for
  // a kStream entry, damage that is not fatal is gzip data lost at this point, and the
  // next call goes on with the bytes after it. Holes of a sparse entry come as zeros.
  std::string_view NextBlock(std::optional<ArchiveDamage>* damage);

  // The file's first bytes, as many as were looked at (up to 64 KiB): how many, how many
  // zeros they begin with, and whether they are the whole file. An empty file is an
  // empty archive; a file of zeros (what a crash leaves) reads as an empty tar file, and
  // this tells the two apart from a file that lost its entries.
  struct FirstBytes {
    size_t size = 0;
    size_t leading_zeros = 0;
    bool whole = false;
  };
  FirstBytes First() const { return first_; }

 private:
  static ssize_t Feed(::archive* archive, void* self, const void** buffer);
  // The next bytes for libarchive: those read already, then the file's or the gzip
  // data's; *damage when there are none to give.
  std::string_view FeedBlock(std::optional<ArchiveDamage>* damage);
  // The next block of gzip text after what was read to open it, or its damage.
  std::string_view FeedGzipRest(std::optional<ArchiveDamage>* damage);
  void ReadFirstBytes();
  void OpenArchive(bool from_feed);
  // Reads the first text of gzip data and opens the archive it holds, if any; false with
  // *damage for damage before the first text.
  bool OpenGzip(std::optional<ArchiveDamage>* damage);
  std::optional<ArchiveDamage> Damage(int status);

  ::archive* archive_ = nullptr;
  int fd_ = -1;
  bool regular_ = false;
  std::string first_bytes_;  // read to tell gzip data and a file of zeros
  FirstBytes first_;
  std::unique_ptr<ByteInput> input_;   // gzip data's file
  std::unique_ptr<GzipMembers> gzip_;
  std::string gzip_start_;              // the first text of gzip data, given again
  std::optional<ArchiveDamage> gzip_start_damage_;  // what ended gzip_start_
  bool gzip_opened_ = false;
  bool gzip_stream_ = false;            // gzip data that is no zip or tar: read from gzip_
  bool stream_given_ = false;
  bool gzip_start_given_ = false;
  std::string_view feed_again_;         // bytes read already, for libarchive once more
  std::unique_ptr<char[]> feed_block_;  // a pipe's or device's bytes for libarchive
  bool ended_ = false;
  bool archive_ended_ = false;  // libarchive is at its end; gzip data may go on
  uint64_t next_offset_ = 0;  // where the next block of the entry should begin
  uint64_t entry_size_ = 0;   // as the archive tells it, else 0
  uint64_t hole_left_ = 0;    // zeros still to give for a sparse entry's hole
  std::string_view pending_;  // a block that comes after a hole
};

}  // namespace keyw
