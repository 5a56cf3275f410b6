// The HTTP steps that turn a WARC response into the page it carries: the media types
// that make a page, the response head read, chunked transfer and gzip or deflate content
// coding undone.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace keyw {

// A WARC record's Content-Type, or an HTTP response's, makes it a page when its media
// type is text/html, application/xhtml+xml or text/plain (letter case and parameters
// aside).
bool IsPageMediaType(std::string_view content_type);

// Whether a content type names an HTTP message (application/http).
bool IsHttpMediaType(std::string_view content_type);

// Whether a page of that Content-Type is plain text (text/plain), read whole, rather than
// markup.
bool IsPlainTextMediaType(std::string_view content_type);

// What an HTTP response's head says of its body.
struct HttpHead {
  std::string content_type;  // the last Content-Type header; empty without one
  std::string transfer_coding;  // Transfer-Encoding, lower case, as written
  std::string content_coding;   // Content-Encoding, lower case, as written
  int status = 0;               // the status line's code: 200, 301, 404...; 0 when it has none
};

// Reads a response head (status line and header lines up to the empty line). False when
// it is no HTTP response head.
bool ParseHttpHead(std::string_view head, HttpHead* parsed);

// Undoes the transfer and content codings a head names on body, in place, leaving at
// most max_bytes (past that: false with *too_large). False with *reason for a coding that
// is broken or not known ("gzip content coding is broken: ...").
bool DecodeHttpBody(const HttpHead& head, std::string* body, size_t max_bytes, bool* too_large,
                    std::string* reason);

}  // namespace keyw
