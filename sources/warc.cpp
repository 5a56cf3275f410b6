#include "sources/warc.h"

#include <algorithm>
#include <string>

#include "sources/header_fields.h"

namespace keyw {

using header_fields::EqualsIgnoringCase;
using header_fields::ForEachField;
using header_fields::ParseCount;

namespace {

// A record header longer than this is taken for damage rather than read.
constexpr size_t kMaxHeaderBytes = size_t{1} << 20;

// The most that is set aside at once for a record's block before its bytes are read.
constexpr uint64_t kMaxReservedBytes = uint64_t{64} << 20;

}  // namespace

bool WarcReader::Fill(std::optional<ArchiveDamage>* damage) {
  while (block_.empty()) {
    if (ended_) return false;
    block_ = next_block_(damage);
    if (*damage) {
      block_ = {};
      if ((*damage)->fatal) ended_ = true;
      return false;
    }
    if (block_.empty()) {
      ended_ = true;
      return false;
    }
  }
  return true;
}

bool WarcReader::Lost(std::optional<ArchiveDamage>* damage, std::string reason) {
  // Bytes lost take what was being read with them; what follows them is read on.
  left_ = 0;
  if (*damage && !(*damage)->fatal) return false;
  if (!*damage) *damage = ArchiveDamage{std::move(reason), true};
  (*damage)->fatal = true;
  ended_ = true;
  return false;
}

bool WarcReader::Skip(uint64_t count, std::optional<ArchiveDamage>* damage) {
  while (count > 0) {
    if (!Fill(damage)) return false;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, block_.size()));
    block_.remove_prefix(n);
    position_ += n;
    count -= n;
  }
  return true;
}

bool WarcReader::NextRecord(Record* record, std::optional<ArchiveDamage>* damage) {
  damage->reset();
  auto fail = [&](std::string reason) { return Lost(damage, std::move(reason)); };
  if (left_ > 0) {
    const uint64_t end = position_ + left_;
    if (!Skip(left_, damage)) return fail("the WARC record that ends at byte " + std::to_string(end) + " is truncated");
    left_ = 0;
  }
  // The line breaks that end the record before, and any blank lines more; a stream of
  // nothing else (a device that never ends) is no WARC.
  const uint64_t breaks_start = position_;
  for (;;) {
    if (!Fill(damage)) {
      if (*damage) return fail("");
      return false;
    }
    const size_t skip = block_.find_first_not_of("\r\n");
    if (skip != std::string_view::npos) {
      block_.remove_prefix(skip);
      position_ += skip;
      break;
    }
    position_ += block_.size();
    block_ = {};
    if (position_ - breaks_start > kMaxHeaderBytes) return fail("no WARC record at byte " + std::to_string(breaks_start));
  }

  *record = Record{};
  record->offset = position_;
  const std::string at = " at byte " + std::to_string(position_);
  // The header: lines up to the first empty one.
  std::string header;
  for (;;) {
    if (!Fill(damage)) return fail(*damage ? "" : "the WARC record" + at + " is truncated in its header");
    const size_t line_end = block_.find('\n');
    const size_t n = line_end == std::string_view::npos ? block_.size() : line_end + 1;
    header.append(block_.substr(0, n));
    block_.remove_prefix(n);
    position_ += n;
    if (header.size() > kMaxHeaderBytes) return fail("the WARC record header" + at + " has no end");
    if (header.size() < 5 && std::string_view("WARC/").starts_with(header)) continue;
    if (!header.starts_with("WARC/")) return fail("no WARC record" + at);
    if (line_end == std::string_view::npos) continue;
    if (header.ends_with("\n\n") || header.ends_with("\n\r\n")) break;
  }
  std::optional<uint64_t> length;
  ForEachField(header, [&](std::string_view name, std::string_view value) {
    if (EqualsIgnoringCase(name, "WARC-Type")) {
      record->type = value;
    } else if (EqualsIgnoringCase(name, "WARC-Target-URI")) {
      if (value.size() >= 2 && value.front() == '<' && value.back() == '>') value = value.substr(1, value.size() - 2);
      record->target_uri = value;
    } else if (EqualsIgnoringCase(name, "Content-Type")) {
      record->content_type = value;
    } else if (EqualsIgnoringCase(name, "Content-Length")) {
      length = ParseCount(value);
    } else if (EqualsIgnoringCase(name, "WARC-Segment-Number")) {
      record->segmented = true;
    }
  });
  if (!length) return fail("the WARC record" + at + " has no valid Content-Length");
  record->length = *length;
  left_ = *length;
  return true;
}

bool WarcReader::Read(uint64_t count, std::string* out, std::optional<ArchiveDamage>* damage) {
  damage->reset();
  count = std::min(count, left_);
  // A length that a damaged header made up is not taken on trust beyond a page's share
  // of the room: the bytes that are really there grow the text.
  if (out != nullptr) out->reserve(out->size() + static_cast<size_t>(std::min<uint64_t>(count, kMaxReservedBytes)));
  while (count > 0) {
    if (!Fill(damage)) return Lost(damage, "the WARC record is truncated");
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, block_.size()));
    if (out != nullptr) out->append(block_.substr(0, n));
    block_.remove_prefix(n);
    position_ += n;
    left_ -= n;
    count -= n;
  }
  return true;
}

bool WarcReader::ReadHead(size_t limit, std::string* head, std::optional<ArchiveDamage>* damage) {
  damage->reset();
  head->clear();
  for (;;) {
    if (left_ == 0 || head->size() >= limit) {
      *damage = ArchiveDamage{"its HTTP head has no end", false};
      return false;
    }
    if (!Fill(damage)) return Lost(damage, "the WARC record is truncated");
    std::string_view take = block_.substr(0, static_cast<size_t>(std::min<uint64_t>(left_, limit - head->size())));
    const size_t line_end = take.find('\n');
    if (line_end != std::string_view::npos) take = take.substr(0, line_end + 1);
    head->append(take);
    block_.remove_prefix(take.size());
    position_ += take.size();
    left_ -= take.size();
    if (line_end != std::string_view::npos && (head->ends_with("\n\n") || head->ends_with("\n\r\n"))) return true;
  }
}

}  // namespace keyw
