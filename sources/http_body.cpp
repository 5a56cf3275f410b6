/*
 * Reads the head of an HTTP response and uses the codings it names to turn the raw body back into
 * the page's bytes. ParseHttpHead gathers the coding headers into comma-separated lists, and
 * DecodeHttpBody walks each list from its end, transfer codings before content codings. Chunks are
 * joined within the body's own buffer, while each inflating step fills a new string that is
 * swapped in. A failure can leave the body half decoded, so it is of no use after a false.
 */
#include "sources/http_body.h"

#include <algorithm>

#include <cstring>
#include <vector>

#include "platform/inflating.h"
#include "sources/header_fields.h"

namespace keyw {

using header_fields::EqualsIgnoringCase;
using header_fields::ForEachField;
using header_fields::Lowered;
using header_fields::MediaType;
using header_fields::ParseCount;
using header_fields::TrimBlanks;

namespace {

// Undoes chunked transfer coding in place: chunks of "size[;extension] CRLF data CRLF",
// ended by a chunk of size 0 and optional trailer lines.
bool Dechunk(std::string* body) {
  std::string& bytes = *body;
  // in reads and out writes; out stays behind in because each size line is dropped, so nothing
  // unread is overwritten. For "4\r\nWiki\r\n0\r\n\r\n" in is 3 after the size line, four bytes
  // move to offset 0, in goes on to 9, the size 0 ends the loop and the body is cut to 4 bytes.
  size_t in = 0;
  size_t out = 0;
  for (;;) {
    const size_t line_end = bytes.find('\n', in);
    if (line_end == std::string::npos) return false;
    std::string_view size_text(bytes.data() + in, line_end - in);
    // Without an extension find gives npos, and substr then keeps the whole line.
    size_text = TrimBlanks(size_text.substr(0, size_text.find(';')));
    const std::optional<uint64_t> size = ParseCount(size_text, 16);
    if (!size) return false;
    in = line_end + 1;
    if (*size == 0) break;  // the trailer, if any, is no part of the page
    // in is at most bytes.size() here, so the subtraction cannot wrap, while in + *size could for
    // a huge size.
    if (*size > bytes.size() - in) return false;
    // Source and target may overlap when a chunk is longer than the size lines dropped so far,
    // which memcpy does not allow.
    std::memmove(bytes.data() + out, bytes.data() + in, *size);
    out += *size;
    in += *size;
    // The chunk's line break.
    if (in < bytes.size() && bytes[in] == '\r') ++in;
    // A bare LF is accepted too; anything else means that the size did not match the data.
    if (in >= bytes.size() || bytes[in] != '\n') return false;
    ++in;
  }
  bytes.resize(out);
  return true;
}

}  // namespace

bool IsPageMediaType(std::string_view content_type) {
  const std::string media = MediaType(content_type);
  return media == "text/html" || media == "application/xhtml+xml" || media == "text/plain";
}

bool IsHttpMediaType(std::string_view content_type) { return MediaType(content_type) == "application/http"; }

bool IsPlainTextMediaType(std::string_view content_type) { return MediaType(content_type) == "text/plain"; }

bool ParseHttpHead(std::string_view head, HttpHead* parsed) {
  if (!head.starts_with("HTTP/")) return false;
  *parsed = HttpHead{};
  // "HTTP/1.1 404 Not Found": three digits after the version.
  const size_t blank = head.find(' ');
  // The sum guarantees three characters after the blank: in "HTTP/1.1 404" the blank is at 8 and
  // the size is 12.
  if (blank != std::string_view::npos && blank + 4 <= head.size()) {
    const std::string_view code = head.substr(blank + 1, 3);
    // The character after the digits is checked as well, so "2000" is not taken for 200. A code
    // that does not fit leaves status at 0, and the head still counts as read.
    if (std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
        (blank + 4 == head.size() || head[blank + 4] == ' ' || head[blank + 4] == '\r' || head[blank + 4] == '\n')) {
      parsed->status = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
    }
  }
  ForEachField(head, [&](std::string_view name, std::string_view value) {
    if (EqualsIgnoringCase(name, "Content-Type")) {
      parsed->content_type = value;
    } else if (EqualsIgnoringCase(name, "Transfer-Encoding")) {
      // Repeated headers become one list in the order they came, which the decoding relies on:
      // "gzip" and then "chunked" give "gzip, chunked".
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
    // The last piece sets start to size + 1, which ends the loop; an empty list yields one empty
    // piece, dropped below.
    while (start <= list.size()) {
      size_t end = list.find(',', start);
      if (end == std::string_view::npos) end = list.size();
      const std::string_view coding = TrimBlanks(list.substr(start, end - start));
      // "identity" changes nothing, so there is no step to undo for it.
      if (!coding.empty() && coding != "identity") found.emplace_back(coding);
      start = end + 1;
    }
    return found;
  };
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
      if (!Inflate(*body, DeflateForm::kGzipOrZlib, max_bytes, &inflated, too_large, &why)) {
        // Passing the limit is told by *too_large alone, without a reason, since the data need not
        // be broken.
        if (*too_large) return false;
        *reason = "its gzip content coding is broken: " + why;
        return false;
      }
    } else if (*it == "deflate") {
      // "deflate" is zlib data by the standard; some servers send raw deflate data.
      if (!Inflate(*body, DeflateForm::kZlib, max_bytes, &inflated, too_large, &why) && !*too_large &&
          !Inflate(*body, DeflateForm::kRaw, max_bytes, &inflated, too_large, &why)) {
        if (*too_large) return false;
        *reason = "its deflate content coding is broken: " + why;
        return false;
      }
      // Reached with the flag set when the zlib attempt passed the limit: the condition above then
      // skips the raw attempt and its own failure branch.
      if (*too_large) return false;
    } else {
      *reason = "its content coding \"" + *it + "\" is not read";
      return false;
    }
    body->swap(inflated);
  }
  // A body with no content coding has not met the limit yet, as Dechunk does not check it.
  if (body->size() > max_bytes) {
    *too_large = true;
    return false;
  }
  return true;
}

}  // namespace keyw
