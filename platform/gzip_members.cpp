#include "platform/gzip_members.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "platform/paths.h"

namespace keyw {

namespace {

constexpr size_t kInputBytes = size_t{256} << 10;
// From a pipe, the compressed bytes of a member are kept up to this many until its check
// passes, so that a search past it, should it fail, begins where it would in a file.
constexpr size_t kMaxKeptBytes = size_t{16} << 20;
// A member with at most this much text is read whole, and so checked, before any of it
// goes out; most WARC records are, so they are inflated once.
constexpr size_t kStagedBytes = size_t{4} << 20;
// The text of a member checked ahead goes out in blocks this large.
constexpr size_t kBlockBytes = size_t{1} << 20;
constexpr size_t kCheckOutBytes = size_t{64} << 10;
// How far past damage the next member is looked for in an input that cannot go back
// (a pipe may never end).
constexpr uint64_t kMaxSearchBytes = uint64_t{64} << 20;
// How much compressed data, beyond the file's own size, may be inflated in vain by
// members that fail and candidates that are none: damage can be made to look like
// members nested in one another, each of which would be tried to its end.
constexpr uint64_t kMaxVainBytes = uint64_t{256} << 20;

// Gzip members only: zlib then checks each member's CRC-32 and length itself.
constexpr int kGzipWindowBits = 15 + 16;

std::string Reason(const char* zlib_message) {
  const std::string text = zlib_message != nullptr ? zlib_message : "unreadable data";
  if (text == "incorrect data check") return "its CRC-32 does not match its text";
  if (text == "incorrect length check") return "its length does not match its text";
  return text;
}

// "bytes 7 to 9 are" or "byte 7 is", for the bytes [first, end).
std::string BytesAre(uint64_t first, uint64_t end) {
  if (end - first == 1) return "byte " + std::to_string(first) + " is";
  return "bytes " + std::to_string(first) + " to " + std::to_string(end - 1) + " are";
}

ssize_t ReadAtRetrying(ByteInput& input, void* data, size_t size, uint64_t offset) {
  ssize_t got;
  do {
    got = input.ReadAt(data, size, offset);
  } while (got < 0 && errno == EINTR);
  return got;
}

}  // namespace

GzipMembers::GzipMembers(ByteInput& input)
    : input_(input),
      seekable_(input.Seekable()),
      in_(kInputBytes),
      out_(std::make_unique_for_overwrite<char[]>(kStagedBytes)) {
  if (inflateInit2(&stream_, kGzipWindowBits) != Z_OK) throw std::bad_alloc();
}

GzipMembers::~GzipMembers() { inflateEnd(&stream_); }

bool GzipMembers::Fill() {
  if (input_ended_ || read_error_ != 0) return false;
  auto drop = [&](size_t count) {
    std::memmove(in_.data(), in_.data() + count, in_end_ - count);
    in_offset_ += count;
    in_end_ -= count;
    in_start_ -= count;
  };
  size_t done = in_start_;
  if (!seekable_ && in_member_ && !given_ && member_start_ >= in_offset_) {
    done = std::min<size_t>(done, static_cast<size_t>(member_start_ - in_offset_));
  }
  if (done > 0) drop(done);
  if (in_end_ == in_.size()) {
    if (in_.size() < kMaxKeptBytes) {
      in_.resize(std::min(in_.size() * 2, kMaxKeptBytes));
    } else {
      drop(in_start_);
    }
  }
  const ssize_t got = ReadAtRetrying(input_, in_.data() + in_end_, in_.size() - in_end_, in_offset_ + in_end_);
  if (got < 0) {
    read_error_ = errno != 0 ? errno : EIO;
    return false;
  }
  if (got == 0) {
    input_ended_ = true;
    return false;
  }
  in_end_ += static_cast<size_t>(got);
  return true;
}

bool GzipMembers::Want(size_t count) {
  while (in_end_ - in_start_ < count) {
    if (!Fill()) return false;
  }
  return true;
}

void GzipMembers::Seek(uint64_t offset) {
  if (offset >= in_offset_ && offset <= in_offset_ + in_end_) {
    in_start_ = static_cast<size_t>(offset - in_offset_);
    return;
  }
  in_offset_ = offset;
  in_start_ = in_end_ = 0;
  input_ended_ = false;
}

bool GzipMembers::LooksLikeMember() const {
  // The magic, the deflate method, and no flag that gzip reserves.
  const auto* p = reinterpret_cast<const unsigned char*>(in_.data() + in_start_);
  return p[0] == 0x1f && p[1] == 0x8b && p[2] == 8 && (p[3] & 0xe0) == 0;
}

bool GzipMembers::Search(uint64_t from) {
  // A pipe has only what is still in the buffer.
  if (!seekable_ && from < in_offset_) from = in_offset_;
  Seek(from);
  const uint64_t start = Offset();
  for (;;) {
    if ((!seekable_ && Offset() - start > kMaxSearchBytes) || vain_ > kMaxVainBytes + Offset()) {
      search_bound_hit_ = true;
      return false;
    }
    if (!Want(4)) {
      in_start_ = in_end_;  // too few bytes left for a member: all of them are passed over
      return false;
    }
    const size_t candidates = in_end_ - in_start_ - 3;
    const void* hit = std::memchr(in_.data() + in_start_, 0x1f, candidates);
    if (hit == nullptr) {
      in_start_ += candidates;
      continue;
    }
    in_start_ = static_cast<size_t>(static_cast<const char*>(hit) - in_.data());
    if (LooksLikeMember()) return true;
    ++in_start_;
  }
}

GzipMembers::Check GzipMembers::CheckMember(uint64_t offset, std::string* reason) {
  if (!seekable_) return Check::kNotPossible;
  z_stream check{};
  if (inflateInit2(&check, kGzipWindowBits) != Z_OK) throw std::bad_alloc();
  struct End {
    z_stream* stream;
    ~End() { inflateEnd(stream); }
  } end{&check};
  const auto in = std::make_unique_for_overwrite<char[]>(kInputBytes);
  const auto out = std::make_unique_for_overwrite<char[]>(kCheckOutBytes);
  for (;;) {
    const ssize_t got = ReadAtRetrying(input_, in.get(), kInputBytes, offset);
    // A read that fails is met again, and told, by the reading itself.
    if (got < 0) return Check::kNotPossible;
    if (got == 0) return Check::kCut;
    offset += static_cast<uint64_t>(got);
    check.next_in = reinterpret_cast<Bytef*>(in.get());
    check.avail_in = static_cast<uInt>(got);
    for (;;) {
      check.next_out = reinterpret_cast<Bytef*>(out.get());
      check.avail_out = static_cast<uInt>(kCheckOutBytes);
      const int status = inflate(&check, Z_NO_FLUSH);
      if (status == Z_STREAM_END) return Check::kPassed;
      if (status == Z_MEM_ERROR) throw std::bad_alloc();
      if (status != Z_OK && status != Z_BUF_ERROR) {
        *reason = Reason(check.msg);
        return Check::kFailed;
      }
      if (check.avail_in == 0 && check.avail_out != 0) break;
    }
  }
}

void GzipMembers::Lose(uint64_t from, std::string what) {
  // Damage that follows damage with no text between them is one span, told as what
  // began it.
  if (lost_from_) return;
  lost_from_ = from;
  lost_what_ = std::move(what);
}

ArchiveDamage GzipMembers::LostDamage(uint64_t end) {
  const uint64_t from = *std::exchange(lost_from_, std::nullopt);
  const std::string what = std::exchange(lost_what_, {});
  const std::string before = what.empty() ? "" : what + "; ";
  if (ended_ && read_error_ != 0) {
    read_error_told_ = true;
    return {before + SystemErrorText(read_error_), true};
  }
  if (ended_ && search_bound_hit_) {
    return {before + "no gzip member in bytes " + std::to_string(from) + " to " + std::to_string(end - 1) +
                ", where the search for one stops",
            true};
  }
  if (what.empty()) {
    return {BytesAre(from, end) + " no gzip member and " + (end - from == 1 ? "is" : "are") + " left out", false};
  }
  return {before + BytesAre(from, end) + " left out", false};
}

bool GzipMembers::BeginMember() {
  const uint64_t at = Offset();
  if (!Want(1)) {
    ended_ = true;
    return false;
  }
  if (Want(2) && in_[in_start_] == '\x1f' && in_[in_start_ + 1] == '\x8b') {
    if (inflateReset(&stream_) != Z_OK) throw std::bad_alloc();
    in_member_ = true;
    member_start_ = at;
    member_searched_ = lost_from_.has_value();
    member_checked_ = false;
    given_ = false;
    return true;
  }
  // Bytes that are no member, between members or after the last: the members after
  // them are still read.
  Lose(at, "");
  if (!Search(at)) ended_ = true;
  return false;
}

void GzipMembers::MemberLost(const std::string& reason) {
  in_member_ = false;
  out_size_ = 0;
  vain_ += Offset() - std::min(Offset(), member_start_);
  std::string what = "the gzip member at byte " + std::to_string(member_start_) + " is damaged (" + reason + ")";
  if (given_) what += ", and the text read from it before was not checked";
  Lose(member_start_, std::move(what));
  // Its header may be what is damaged, so its end is not known: the search begins just
  // after its start.
  if (!Search(member_start_ + 1)) ended_ = true;
}

bool GzipMembers::Decode() {
  const size_t limit = member_checked_ ? kBlockBytes : kStagedBytes;
  while (out_size_ < limit) {
    if (in_start_ == in_end_ && !Fill()) {
      if (read_error_ != 0) {
        in_member_ = false;
        ended_ = true;
        out_size_ = 0;
        return false;
      }
      // A member found past damage that does not end is no member.
      if (member_searched_) {
        MemberLost("it is cut short");
        return false;
      }
      // Cut short: the text before the cut is given, and the end is told after it.
      in_member_ = false;
      ended_ = true;
      pending_ = ArchiveDamage{"truncated gzip input", true};
      return out_size_ > 0;
    }
    stream_.next_in = reinterpret_cast<Bytef*>(in_.data() + in_start_);
    stream_.avail_in = static_cast<uInt>(in_end_ - in_start_);
    stream_.next_out = reinterpret_cast<Bytef*>(out_.get() + out_size_);
    stream_.avail_out = static_cast<uInt>(limit - out_size_);
    const int status = inflate(&stream_, Z_NO_FLUSH);
    in_start_ = in_end_ - stream_.avail_in;
    out_size_ = limit - stream_.avail_out;
    if (status == Z_STREAM_END) {
      in_member_ = false;
      given_ = out_size_ > 0;
      return given_;  // an empty member gives nothing: on to the next
    }
    if (status == Z_MEM_ERROR) throw std::bad_alloc();
    if (status != Z_OK && status != Z_BUF_ERROR) {
      MemberLost(Reason(stream_.msg));
      return false;
    }
  }
  // A member larger than the staging room: checked whole before its first block goes.
  if (!member_checked_) {
    std::string reason;
    const Check check = CheckMember(member_start_, &reason);
    if (check == Check::kFailed || (check == Check::kCut && member_searched_)) {
      MemberLost(check == Check::kCut ? "it is cut short" : reason);
      return false;
    }
    member_checked_ = true;
  }
  given_ = true;
  return true;
}

std::string_view GzipMembers::NextBlock(std::optional<ArchiveDamage>* damage) {
  damage->reset();
  // A block whose damage before it was told by the last call.
  if (std::exchange(held_, false)) return {out_.get(), out_size_};
  out_size_ = 0;
  while (!ended_) {
    if (!in_member_ && !BeginMember()) continue;
    if (!Decode()) continue;
    if (lost_from_) {
      // The damage is told first, up to where this member begins.
      *damage = LostDamage(member_start_);
      held_ = true;
      return {};
    }
    return {out_.get(), out_size_};
  }
  if (lost_from_) {
    *damage = LostDamage(Offset());
    return {};
  }
  if (pending_) {
    *damage = std::exchange(pending_, std::nullopt);
    return {};
  }
  if (read_error_ != 0 && !read_error_told_) {
    read_error_told_ = true;
    *damage = ArchiveDamage{SystemErrorText(read_error_), true};
  }
  return {};
}

}  // namespace keyw
