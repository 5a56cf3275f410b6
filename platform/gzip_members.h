// Gzip data read member by member with zlib, for archives that come gzipped (a WARC
// file with a gzip member per record, a .tar.gz): every member's CRC-32 and length are
// checked before its text is trusted, and bytes that are no member (damage between
// members, a member that fails its check, bytes after the last one) are told with
// where they lie and passed over, the members after them still read.
#pragma once

#include <sys/types.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive_reading.h"

namespace keyw {

// Where the compressed bytes come from: a file, or memory in tests.
class ByteInput {
 public:
  virtual ~ByteInput() = default;
  // As pread(2): up to size bytes from offset; 0 at the end, -1 with errno on failure.
  // An input that cannot go back (a pipe) reads only from where the last read ended and
  // fails with ESPIPE elsewhere.
  virtual ssize_t ReadAt(void* data, size_t size, uint64_t offset) = 0;
  // Whether ReadAt takes any offset; such an input also has an end.
  virtual bool Seekable() const = 0;
};

class GzipMembers {
 public:
  // Reads input from offset 0; input must outlive the reader.
  explicit GzipMembers(ByteInput& input);
  ~GzipMembers();
  GzipMembers(const GzipMembers&) = delete;
  GzipMembers& operator=(const GzipMembers&) = delete;

  // The next block of uncompressed text, valid until the next call; a block never spans
  // two members. Empty at the end of the data, or with *damage set:
  //  - not fatal: bytes are lost here. The reason says which bytes of the file ("bytes
  //    120 to 127 are no gzip member", "the gzip member at byte 120 is damaged (its
  //    CRC-32 does not match its text); bytes 120 to 480 are left out"); the next call
  //    goes on with the next member that passes its check, or ends.
  //  - fatal: nothing more can be read: "truncated gzip input" (the text before the cut
  //    was given), a read error, no member within 64 MiB of damage for an input that
  //    cannot go back, or damage that looks like members nested in one another, once
  //    256 MiB more than the file's own size was inflated in vain.
  // A member of up to 4 MiB of text is read whole and checked before any of it is given.
  // A larger one is checked ahead, by a second pass over it, when the input can go back;
  // from a pipe its text is given as it comes, and damage found at its end is told then
  // ("..., and the text read from it before was not checked"). Damage that follows
  // damage with no text between them is told once, as what began it. A member found by
  // searching past damage must pass its check; the first member, and one that follows
  // another without a gap, is taken up to a cut in the input, as a download cut short
  // leaves it.
  // Throws std::bad_alloc when memory runs out.
  std::string_view NextBlock(std::optional<ArchiveDamage>* damage);

 private:
  enum class Check { kPassed, kCut, kFailed, kNotPossible };

  uint64_t Offset() const { return in_offset_ + in_start_; }
  bool Fill();
  bool Want(size_t count);
  void Seek(uint64_t offset);
  // Moves to the next place where a member may begin (its magic, the deflate method,
  // no reserved flag), at or after from. False at the end of the data, at the search's
  // bound, or when reading fails.
  bool Search(uint64_t from);
  bool LooksLikeMember() const;
  // Inflates the member that begins at offset to its end with a stream of its own,
  // keeping nothing; *reason for kFailed.
  Check CheckMember(uint64_t offset, std::string* reason);
  // At a member boundary: starts the next member (true), or passes over bytes that are
  // no member, or finds the end.
  bool BeginMember();
  // True with a block of the current member in out_; false when it ended empty, was
  // lost, or the data ended.
  bool Decode();
  // The current member is lost: the search for the next begins after its start.
  void MemberLost(const std::string& reason);
  // Bytes from `from` on are lost, what began the loss told by what (empty: they are
  // no member).
  void Lose(uint64_t from, std::string what);
  // The damage gathered since lost_from_, up to end; fatal when the data ended at a
  // read error or at the search's bound.
  ArchiveDamage LostDamage(uint64_t end);

  ByteInput& input_;
  const bool seekable_;
  std::vector<char> in_;
  size_t in_start_ = 0;
  size_t in_end_ = 0;
  uint64_t in_offset_ = 0;  // of in_[0] in the file
  bool input_ended_ = false;
  int read_error_ = 0;
  bool search_bound_hit_ = false;
  uint64_t vain_ = 0;  // compressed bytes inflated by members that failed and candidates that were none
  z_stream stream_{};
  std::unique_ptr<char[]> out_;
  size_t out_size_ = 0;
  bool in_member_ = false;
  uint64_t member_start_ = 0;
  bool member_checked_ = false;   // its check passed ahead: its text may go out before its end
  bool member_searched_ = false;  // found by searching past damage: it must pass its check
  bool given_ = false;            // some of the current member's text was given
  std::optional<uint64_t> lost_from_;  // damage not told yet begins here
  std::string lost_what_;
  bool held_ = false;             // out_ holds a block to give after the damage just told
  std::optional<ArchiveDamage> pending_;  // a cut, told after the text before it
  bool read_error_told_ = false;
  bool ended_ = false;
};

}  // namespace keyw
