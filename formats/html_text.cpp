#include "formats/html_text.h"

#include <array>
#include <cstdio>

#include "platform/code_page.h"

namespace keyw {

namespace {

// The bytes that AppendHtmlText writes as they are: all but markup and control
// characters, and the first bytes of characters of more than one byte, which are looked
// at whole.
constexpr std::array<bool, 256> kHtmlPlain = [] {
  std::array<bool, 256> plain{};
  for (int byte = 0x20; byte < 0xC0; ++byte) plain[byte] = byte != 0x7F;
  for (const char c : std::string_view("&<>\"'")) plain[static_cast<unsigned char>(c)] = false;
  return plain;
}();

// A character that shows nothing but changes what is around it: a C1 control, or a
// format character (bidi overrides and isolates, zero-width spaces and joiners, the byte
// order mark, ...), with which a name can show as another ("exe.htm" for "mth.exe").
bool IsInvisibleControl(char32_t cp) { return (cp >= 0x80 && cp <= 0x9F) || IsFormatCharacter(cp); }

}  // namespace

void AppendHtmlText(std::string& out, std::string_view text, const CodePage& code_page) {
  std::string decoded;
  const std::string_view utf8 = code_page.AsUtf8(text, decoded);
  size_t start = 0;  // the bytes from here on to i go as they are
  for (size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    const auto byte = static_cast<unsigned char>(c);
    if (kHtmlPlain[byte]) continue;
    if (byte >= 0xC0) {
      // Shown as its code ("\u202e"), as a terminal shows it, so that it cannot turn
      // the text around or hide in it.
      // The text is UTF-8 as the code page decodes it: every sequence is whole.
      size_t length = 1;
      const char32_t cp = CodePage::Utf8().DecodeAt(utf8, i, &length);
      const size_t next = i + length;
      if (!IsInvisibleControl(cp)) {
        i = next - 1;
        continue;
      }
      out.append(utf8, start, i - start);
      char code[16];
      std::snprintf(code, sizeof code, cp > 0xFFFF ? "\\U%08x" : "\\u%04x", static_cast<unsigned>(cp));
      out += code;
      start = next;
      i = next - 1;
      continue;
    }
    std::string_view reference;
    switch (c) {
      case '&': reference = "&amp;"; break;
      case '<': reference = "&lt;"; break;
      case '>': reference = "&gt;"; break;
      case '"': reference = "&quot;"; break;
      case '\'': reference = "&#39;"; break;
      default: break;
    }
    out.append(utf8, start, i - start);
    start = i + 1;
    if (!reference.empty()) {
      out += reference;
    } else {
      AppendUtf8(byte == 0x7F ? 0x2421 : 0x2400 + byte, out);
    }
  }
  out.append(utf8, start);
}

}  // namespace keyw
