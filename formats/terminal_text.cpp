/*
 * Makes a string fit to show on a terminal in one pass: ASCII bytes are judged by value, and from
 * 0x80 on whole characters are decoded in the code page, then copied or replaced by a visible
 * escape.
 */
#include "formats/terminal_text.h"

#include <cstdio>

#include "platform/code_page.h"

namespace keyw {

namespace {

bool IsBidiControl(char32_t cp) {
  return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

std::string ForTerminal(std::string_view text, const CodePage& code_page, bool keep_lines) {
  std::string shown;
  shown.reserve(text.size());
  char escape[16];
  for (size_t pos = 0; pos < text.size();) {
    size_t length = 1;
    const unsigned char byte = static_cast<unsigned char>(text[pos]);
    // A CR counts as layout only right before a line feed: with keep_lines "a\r\n" stays as it is,
    // while "a\rb" shows as "a\x0db".
    const bool line_layout =
        byte == '\n' || byte == '\t' || (byte == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n');
    if (keep_lines && line_layout) {
      shown += static_cast<char>(byte);
    } else if (byte < 0x20 || byte == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      shown += escape;
    } else if (byte < 0x80) {
      shown += static_cast<char>(byte);
    } else {
      const char32_t cp = code_page.DecodeAt(text, pos, &length);
      // The loop moves on by length, so a zero would keep it at this byte for ever.
      if (length == 0) length = 1;
      // Bytes that are not valid in the code page come back as U+F700 plus the byte.
      if (cp >= 0xF700 && cp <= 0xF7FF && length == 1) {
        // Written from the byte itself, not from cp. A valid U+F7E9 in UTF-8 has length 3, so it
        // is not taken for the invalid byte 0xE9.
        std::snprintf(escape, sizeof escape, "\\x%02x", byte);
        shown += escape;
      } else if ((cp >= 0x80 && cp <= 0x9F) || IsBidiControl(cp)) {
        std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(cp));
        shown += escape;
      } else {
        shown.append(text.substr(pos, length));
      }
    }
    pos += length;
  }
  return shown;
}

}  // namespace keyw
