// The records of a WARC file (ISO 28500, WARC/0.17 to WARC/1.1), read from its
// uncompressed bytes a block at a time. What a response record carries is read by
// sources/http_body.h.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/archive_reading.h"

namespace keyw {

class WarcReader {
 public:
  // Gives the stream's next block, valid until the next call; empty at its end. Sets
  // *damage and returns empty when the stream cannot be read further (fatal), or when
  // it lost bytes here (not fatal: gzip damage passed over) and goes on after them.
  using BlockSource = std::function<std::string_view(std::optional<ArchiveDamage>* damage)>;

  struct Record {
    uint64_t offset = 0;  // of the record's first byte in the stream
    std::string type;     // WARC-Type, as written
    std::string target_uri;  // WARC-Target-URI, without the "<" ">" that WARC/1.0 shows
    std::string content_type;
    uint64_t length = 0;     // Content-Length: the bytes of the record's block
    bool segmented = false;  // WARC-Segment-Number: the content goes on in other records
  };

  explicit WarcReader(BlockSource next_block) : next_block_(std::move(next_block)) {}

  // Skips what is left of the current record and reads the next record's header; its
  // block is then read with ReadHead and Read. False at the end of the stream, and false
  // with *damage when there is no record to read here. Fatal: other bytes than a record
  // ("no WARC record at byte N", also for more than 1 MiB of line breaks), a header
  // without Content-Length, a truncated header, or a stream that fails. Not fatal: the
  // stream lost bytes here, and the next call reads on after them.
  bool NextRecord(Record* record, std::optional<ArchiveDamage>* damage);

  // The bytes of the current record's block not read yet.
  uint64_t Left() const { return left_; }

  // Reads count bytes of the block (count <= Left()) and appends them to *out, or
  // passes over them when out is null. False with *damage when the stream ends or fails
  // first (fatal: the record is truncated), or lost bytes here (not fatal: the record is
  // lost, and the next NextRecord reads on after them).
  bool Read(uint64_t count, std::string* out, std::optional<ArchiveDamage>* damage);

  // Reads block bytes up to and including the first empty line (CR LF CR LF, or LF LF)
  // into *head. False with *damage when there is none within limit bytes or the block
  // (not fatal), or as Read when the stream ends, fails or loses bytes first.
  bool ReadHead(size_t limit, std::string* head, std::optional<ArchiveDamage>* damage);

 private:
  // Makes block_ hold at least one byte; false at the stream's end, or with *damage
  // (the stream failed, or lost bytes here).
  bool Fill(std::optional<ArchiveDamage>* damage);
  // Skips count bytes of the stream.
  bool Skip(uint64_t count, std::optional<ArchiveDamage>* damage);
  // Returns false after the stream failed or lost bytes (*damage set), or ended short
  // (then *damage becomes the fatal reason); nothing of the current record is left.
  bool Lost(std::optional<ArchiveDamage>* damage, std::string reason);

  BlockSource next_block_;
  std::string_view block_;  // the part of the stream's current block not read yet
  uint64_t position_ = 0;   // the stream offset of block_'s first byte
  uint64_t left_ = 0;       // of the current record's block
  bool ended_ = false;
};

}  // namespace keyw
