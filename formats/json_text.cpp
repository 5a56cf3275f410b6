#include "formats/json_text.h"

#include "platform/code_page.h"

namespace keyw {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendUnicodeEscape(std::string& out, char32_t cp) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text, const CodePage& code_page) {
  // In UTF-8 and the single-byte code pages a byte below 0x80 is always its ASCII
  // character; in other multi-byte charsets it may be the second byte of a pair.
  const bool ascii_is_ascii = code_page.IsUtf8() || code_page.IsSingleByte();
  out += '"';
  size_t pos = 0;
  while (pos < text.size()) {
    size_t length = 1;
    char32_t cp = static_cast<unsigned char>(text[pos]);
    if (cp >= 0x80 || !ascii_is_ascii) cp = code_page.DecodeAt(text, pos, &length);
    if (cp < 0x80 && length == 1) {
      switch (cp) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (cp < 0x20) {
            AppendUnicodeEscape(out, cp);
          } else {
            out += static_cast<char>(cp);
          }
      }
    } else if (length == 1 && cp >= CodePage::kInvalidByteBase && cp <= CodePage::kInvalidByteBase + 0xFF) {
      // A valid U+F7xx takes three bytes in UTF-8; only an invalid byte decodes to it
      // from a single byte.
      AppendUnicodeEscape(out, cp);
    } else if (code_page.IsUtf8()) {
      out.append(text.substr(pos, length));
    } else {
      AppendUtf8(cp, out);
    }
    pos += length;
  }
  out += '"';
}

}  // namespace keyw
