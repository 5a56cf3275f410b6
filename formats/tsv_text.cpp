#include "formats/tsv_text.h"

#include <charconv>

#include "platform/code_page.h"

namespace keyw {

void AppendTsvField(std::string& out, std::string_view text, const CodePage& code_page) {
  // Escaped after decoding: in UTF-8 a byte below 0x80 is always its ASCII character,
  // which is not so in every multi-byte code page. ASCII text in a UTF-8 code page is
  // its own UTF-8 and needs no decoding.
  std::string decoded;
  const std::string_view utf8 = code_page.AsUtf8(text, decoded);
  size_t start = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    std::string_view escape;
    switch (utf8[i]) {
      case '\\': escape = "\\\\"; break;
      case '\t': escape = "\\t"; break;
      case '\n': escape = "\\n"; break;
      case '\r': escape = "\\r"; break;
      default: continue;
    }
    out.append(utf8, start, i - start);
    out += escape;
    start = i + 1;
  }
  out.append(utf8, start);
}

std::string FixedNumber(double value, int decimals) {
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  if (error != std::errc()) return "0";
  std::string out(text, end);
  if (out.starts_with('-') && out.find_first_not_of("0.", 1) == std::string::npos) out.erase(0, 1);
  return out;
}

}  // namespace keyw
