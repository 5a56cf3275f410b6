/*
 * Reads WARC records from a stream of byte blocks and undoes the HTTP codings of the page inside
 * one. NextRecord moves to a record and parses its header; ReadHead and Read then take bytes of
 * that record's block, in that order for an HTTP response. The three share the unread rest of the
 * current input block, the position in the input and left_, the bytes of the record not yet taken,
 * which NextRecord skips before it looks for the next header. Every byte taken must therefore be
 * counted in both position_ and left_. The head's text goes through ParseHttpHead, whose result
 * tells DecodeHttpBody what to undo in the body.
 */
#include "batch/warc.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

namespace keyw {

namespace {

// A record header or an HTTP head longer than this is taken for damage rather than read.
constexpr size_t kMaxHeaderBytes = size_t{1} << 20;

// The most that is set aside at once for a record's block before its bytes are read.
constexpr uint64_t kMaxReservedBytes = uint64_t{64} << 20;

// Only ASCII letters change, whatever the locale; other bytes pass as they are.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = Lower(c);
  return lowered;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many bytes of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return Lower(x) == Lower(y);
         });
}

// A "\r" is taken off the end only, so a line cut before its "\n" loses the rest of a CRLF.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// The media type of a content type: before any ";", blanks trimmed, lower case.
std::string MediaType(std::string_view content_type) {
  // Without a ";" find gives npos and the whole text is kept: "Text/HTML; charset=x" and
  // "text/html" both give "text/html".
  return Lowered(TrimBlanks(content_type.substr(0, content_type.find(';'))));
}

// Calls field(name, value) for each "Name: value" line of a header, the first line (the
// WARC version or the HTTP status line) left out; a line that begins with a blank goes
// on the line before it.
template <class Field>
void ForEachField(std::string_view header, Field field) {
  // A field is held back here until the next line shows that it does not continue it. The views
  // given to field point into these two strings, which the next field overwrites, so field must
  // copy what it keeps.
  std::string name;
  std::string value;
  bool have = false;
  size_t start = header.find('\n');
  while (start != std::string_view::npos && start + 1 < header.size()) {
    ++start;
    size_t end = header.find('\n', start);
    if (end == std::string_view::npos) end = header.size();
    const std::string_view line = header.substr(start, end - start);
    // start stays on the line break, not after it, since the loop steps over it at its top; npos
    // ends the loop after a last line without a break.
    start = end < header.size() ? end : std::string_view::npos;
    if (TrimBlanks(line).empty()) break;
    if (line.front() == ' ' || line.front() == '\t') {
      // A continuation is joined with one blank. After a line without a colon there is no field to
      // continue, and it is dropped.
      if (have) value += " " + std::string(TrimBlanks(line));
      continue;
    }
    if (have) field(name, value);
    const size_t colon = line.find(':');
    have = colon != std::string_view::npos;
    if (!have) continue;
    name = TrimBlanks(line.substr(0, colon));
    value = TrimBlanks(line.substr(colon + 1));
  }
  // The last field has no line after it to send it on.
  if (have) field(name, value);
}

// The whole text must be the number: empty text, a sign, a blank, a "0x" or a value beyond 64 bits
// gives nullopt. In base 16 "1a" gives 26.
std::optional<uint64_t> ParseCount(std::string_view text, int base = 10) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Undoes chunked transfer coding in place: chunks of "size[;extension] CRLF data CRLF",
// ended by a chunk of size 0 and optional trailer lines.
bool Dechunk(std::string* body) {
  // Data is moved down over the size lines, so out never passes in. "4\r\nabcd\r\n0\r\n\r\n": the
  // 4 bytes at 3 move to 0, in goes to 7 and past the line break to 9, the size 0 ends the loop,
  // and the text is cut to 4 bytes.
  std::string& bytes = *body;
  size_t in = 0;
  size_t out = 0;
  for (;;) {
    const size_t line_end = bytes.find('\n', in);
    if (line_end == std::string::npos) return false;
    std::string_view size_text(bytes.data() + in, line_end - in);
    size_text = TrimBlanks(size_text.substr(0, size_text.find(';')));
    const std::optional<uint64_t> size = ParseCount(size_text, 16);
    if (!size) return false;
    in = line_end + 1;
    if (*size == 0) break;  // the trailer, if any, is no part of the page
    // Compared with what is left rather than as in + size, which a huge size could overflow.
    if (*size > bytes.size() - in) return false;
    // The two ranges may overlap, which memcpy does not allow.
    std::memmove(bytes.data() + out, bytes.data() + in, *size);
    out += *size;
    in += *size;
    // The chunk's line break.
    if (in < bytes.size() && bytes[in] == '\r') ++in;
    if (in >= bytes.size() || bytes[in] != '\n') return false;
    ++in;
  }
  bytes.resize(out);
  return true;
}

// Inflates bytes with zlib: window_bits 15 + 32 reads gzip or zlib data, -15 raw
// deflate. Gzip members one after another are all read.
bool Inflate(const std::string& bytes, int window_bits, size_t max_bytes, std::string* out, bool* too_large,
             std::string* reason) {
  z_stream stream{};
  if (inflateInit2(&stream, window_bits) != Z_OK) {
    *reason = "cannot start inflating";
    return false;
  }
  out->clear();
  // The room starts at four times the input and doubles when full, up to one byte over the limit;
  // that byte tells a text of just max_bytes from a longer one. With 1000 bytes in and a limit of
  // 10000 it grows 4096, 8192, 10001, and once 10001 are used the text is too large.
  out->resize(std::min<size_t>(std::max<size_t>(bytes.size() * 4, 4096), max_bytes + 1));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  size_t in_left = bytes.size();
  size_t used = 0;
  bool ok = false;
  for (;;) {
    if (used == out->size()) {
      if (used > max_bytes) {
        *too_large = true;
        break;
      }
      out->resize(std::min(used * 2, max_bytes + 1));
    }
    // zlib counts in uInt, so input and output are offered in pieces of at most 1 GiB; inflate
    // itself moves next_in on.
    const uInt in_now = static_cast<uInt>(std::min<size_t>(in_left, 1u << 30));
    const uInt out_now = static_cast<uInt>(std::min<size_t>(out->size() - used, 1u << 30));
    stream.avail_in = in_now;
    stream.next_out = reinterpret_cast<Bytef*>(out->data() + used);
    stream.avail_out = out_now;
    const int status = inflate(&stream, Z_NO_FLUSH);
    in_left -= in_now - stream.avail_in;
    used += out_now - stream.avail_out;
    if (status == Z_STREAM_END) {
      // Another gzip member may follow.
      if (in_left == 0 || window_bits < 0) {
        // Raw deflate ends with its first stream, and bytes after it are ignored.
        ok = true;
        break;
      }
      if (inflateReset(&stream) != Z_OK) break;
      continue;
    }
    // No input is left although there is room for output, so the stream lacks its end. Empty input
    // ends here too.
    if (status == Z_BUF_ERROR && in_left == 0 && stream.avail_out > 0) {
      *reason = "it ends too early";
      break;
    }
    if (status != Z_OK && status != Z_BUF_ERROR) {
      *reason = stream.msg != nullptr ? stream.msg : "unreadable data";
      break;
    }
  }
  // The loop is left by break, not by return, so that zlib's state is freed here.
  inflateEnd(&stream);
  if (*too_large) return false;
  if (!ok) return false;
  // A stream that ends just as it fills the extra byte leaves the loop before the check at its
  // top.
  if (used > max_bytes) {
    *too_large = true;
    return false;
  }
  out->resize(used);
  return true;
}

}  // namespace

// False means that the input has ended, with damage set if next_block_ reported some. An empty
// block is the end, and ended_ keeps next_block_ from being called again.
bool WarcReader::Fill(std::optional<ArchiveDamage>* damage) {
  while (block_.empty()) {
    if (ended_) return false;
    block_ = next_block_(damage);
    if (block_.empty()) {
      ended_ = true;
      return false;
    }
  }
  return true;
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
  auto fail = [&](std::string reason) {
    // Damage that Fill passed on is kept, and the reason given here is used only without it; hence
    // the calls with an empty reason.
    if (!*damage) *damage = ArchiveDamage{std::move(reason), true};
    damage->value().fatal = true;
    ended_ = true;
    left_ = 0;
    return false;
  };
  if (left_ > 0) {
    // Taken before Skip, which moves position_.
    const uint64_t end = position_ + left_;
    if (!Skip(left_, damage)) return fail("the WARC record that ends at byte " + std::to_string(end) + " is truncated");
    left_ = 0;
  }
  // The line breaks that end the record before, and any blank lines more.
  for (;;) {
    // An end between records, without damage, is the normal end of the input.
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
  }

  *record = Record{};
  record->offset = position_;
  // Made now, as position_ moves on while the header is read.
  const std::string at = " at byte " + std::to_string(position_);
  // The header: lines up to the first empty one.
  std::string header;
  for (;;) {
    if (!Fill(damage)) return fail(*damage ? "" : "the WARC record" + at + " is truncated in its header");
    const size_t line_end = block_.find('\n');
    const size_t n = line_end == std::string_view::npos ? block_.size() : line_end + 1;
    // A line may be spread over several blocks, so the tests below look at the gathered header,
    // not at the piece: a "\r" and its "\n" can come from different blocks.
    header.append(block_.substr(0, n));
    block_.remove_prefix(n);
    position_ += n;
    if (header.size() > kMaxHeaderBytes) return fail("the WARC record header" + at + " has no end");
    // A block may end inside the first word: "WA" can still become "WARC/", so more is read before
    // judging.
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
      // Some writers put the URI in angle brackets, which are no part of it.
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
  // Without the length the start of the next record is unknown, so reading cannot go on.
  if (!length) return fail("the WARC record" + at + " has no valid Content-Length");
  record->length = *length;
  left_ = *length;
  return true;
}

bool WarcReader::Read(uint64_t count, std::string* out, std::optional<ArchiveDamage>* damage) {
  damage->reset();
  // Never reads into the next record; a count beyond the block's rest means all of it. The bytes
  // are appended to what out holds.
  count = std::min(count, left_);
  // A length that a damaged header made up is not taken on trust beyond a page's share
  // of the room: the bytes that are really there grow the text.
  out->reserve(out->size() + static_cast<size_t>(std::min<uint64_t>(count, kMaxReservedBytes)));
  while (count > 0) {
    if (!Fill(damage)) {
      if (!*damage) *damage = ArchiveDamage{"the WARC record is truncated", true};
      damage->value().fatal = true;
      // Nothing is left to skip, so NextRecord does not look for the missing bytes.
      left_ = 0;
      return false;
    }
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, block_.size()));
    out->append(block_.substr(0, n));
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
      // Not fatal: left_ still counts the rest of the record, and NextRecord can skip it.
      return false;
    }
    if (!Fill(damage)) {
      if (!*damage) *damage = ArchiveDamage{"the WARC record is truncated", true};
      damage->value().fatal = true;
      left_ = 0;
      return false;
    }
    std::string_view take = block_.substr(0, static_cast<size_t>(std::min<uint64_t>(left_, limit - head->size())));
    const size_t line_end = take.find('\n');
    // Cut after the line break, so that the body's first byte stays in the block for Read.
    if (line_end != std::string_view::npos) take = take.substr(0, line_end + 1);
    head->append(take);
    block_.remove_prefix(take.size());
    position_ += take.size();
    left_ -= take.size();
    if (line_end != std::string_view::npos && (head->ends_with("\n\n") || head->ends_with("\n\r\n"))) return true;
  }
}

bool IsPageMediaType(std::string_view content_type) {
  const std::string media = MediaType(content_type);
  return media == "text/html" || media == "application/xhtml+xml" || media == "text/plain";
}

bool IsHttpMediaType(std::string_view content_type) { return MediaType(content_type) == "application/http"; }

bool ParseHttpHead(std::string_view head, HttpHead* parsed) {
  // A request's head begins with its method and is refused, with parsed left as it was.
  if (!head.starts_with("HTTP/")) return false;
  *parsed = HttpHead{};
  ForEachField(head, [&](std::string_view name, std::string_view value) {
    if (EqualsIgnoringCase(name, "Content-Type")) {
      parsed->content_type = value;
    } else if (EqualsIgnoringCase(name, "Transfer-Encoding")) {
      // Repeated headers form one list in their order: "gzip", then "chunked" gives "gzip,
      // chunked".
      if (!parsed->transfer_coding.empty()) parsed->transfer_coding += ", ";
      parsed->transfer_coding += Lowered(value);
    } else if (EqualsIgnoringCase(name, "Content-Encoding")) {
      if (!parsed->content_coding.empty()) parsed->content_coding += ", ";
      parsed->content_coding += Lowered(value);
    }
  });
  return true;
}

bool DecodeHttpBody(const HttpHead& head, std::string* body, size_t max_bytes, bool* too_large,
                    std::string* reason) {
  *too_large = false;
  // The codings of each header, the last one applied last, so undone first.
  auto codings = [](std::string_view list) {
    std::vector<std::string> found;
    size_t start = 0;
    while (start <= list.size()) {
      size_t end = list.find(',', start);
      if (end == std::string_view::npos) end = list.size();
      const std::string_view coding = TrimBlanks(list.substr(start, end - start));
      // Compared in lower case, as ParseHttpHead stores the codings; "identity" changes nothing
      // and is left out.
      if (!coding.empty() && coding != "identity") found.emplace_back(coding);
      start = end + 1;
    }
    return found;
  };
  // The transfer codings lie around the content codings, so they come off first. The body is
  // changed on the way, and after a failure it may be half decoded.
  const std::vector<std::string> transfer = codings(head.transfer_coding);
  for (auto it = transfer.rbegin(); it != transfer.rend(); ++it) {
    if (*it != "chunked") {
      *reason = "its transfer coding \"" + *it + "\" is not read";
      return false;
    }
    if (!Dechunk(body)) {
      *reason = "its chunked transfer coding is broken";
      return false;
    }
  }
  const std::vector<std::string> content = codings(head.content_coding);
  for (auto it = content.rbegin(); it != content.rend(); ++it) {
    std::string inflated;
    std::string why;
    if (*it == "gzip" || *it == "x-gzip") {
      if (!Inflate(*body, 15 + 32, max_bytes, &inflated, too_large, &why)) {
        if (*too_large) return false;
        *reason = "its gzip content coding is broken: " + why;
        return false;
      }
    } else if (*it == "deflate") {
      // "deflate" is zlib data by the standard; some servers send raw deflate data.
      if (!Inflate(*body, 15, max_bytes, &inflated, too_large, &why) && !*too_large &&
          !Inflate(*body, -15, max_bytes, &inflated, too_large, &why)) {
        if (*too_large) return false;
        *reason = "its deflate content coding is broken: " + why;
        return false;
      }
      // Set when the first try outgrew the limit; the raw try was then skipped, and so was the
      // branch above.
      if (*too_large) return false;
    } else {
      *reason = "its content coding \"" + *it + "\" is not read";
      return false;
    }
    // The next coding to undo reads this one's output.
    body->swap(inflated);
  }
  // A body without a content coding has not been measured by Inflate.
  if (body->size() > max_bytes) {
    *too_large = true;
    return false;
  }
  return true;
}

}  // namespace keyw
