// The user's code page: the charset that every text of the program is held in.
// Texts stay byte strings; this class says how many characters a text has, turns it
// into Unicode for the collator and for display, and upper-cases it.
//
// Characters are counted as the code page sees them: one per byte in a single-byte
// code page (Windows-1251, ISO-8859-x), one per well-formed sequence in UTF-8 or another
// multi-byte charset, and one per byte that is not valid in the code page. A byte that
// is not valid decodes to the private-use code point U+F700 + byte, so that distinct
// invalid bytes stay distinct.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace keyw {

// True when every byte of text is below 0x80.
inline bool IsAscii(std::string_view text) {
  unsigned char any = 0;
  for (const char c : text) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

// Whether text is well-formed UTF-8: no overlong forms, no surrogates, nothing past
// U+10FFFF, no sequence cut short.
//   "caf\xC3\xA9" -> true;  "caf\xE9" -> false;  "\xED\xA0\x80" (a surrogate) -> false
bool IsValidUtf8(std::string_view text);

// Appends code point cp as UTF-8.
void AppendUtf8(char32_t cp, std::string& out);

// Whether cp is a format character (general category Cf): bidi overrides and isolates,
// zero-width spaces and joiners, the byte order mark, ...
bool IsFormatCharacter(char32_t cp);

class CodePage {
 public:
  static constexpr char32_t kInvalidByteBase = 0xF700;

  // The code page of the user's locale: the charset part (after ".", up to "@") of the
  // first set of LC_ALL, LC_CTYPE, LANG. UTF-8 when none is set, when the locale has no
  // charset part, or when the charset is unknown. Computed once.
  static const CodePage& Current();
  // UTF-8, whatever the locale's code page: the text of words counted by Unicode's rules.
  static const CodePage& Utf8();

  // The charset named by a locale text such as "ru_RU.CP1251@x" ("" when it has none).
  static std::string CharsetOfLocale(std::string_view locale);

  // A code page by charset name ("UTF-8", "CP1251", "windows-1251", "KOI8-R", ...).
  // nullptr when the name is not a charset this system knows.
  static std::unique_ptr<CodePage> ForName(std::string_view charset);

  ~CodePage();
  CodePage(const CodePage&) = delete;
  CodePage& operator=(const CodePage&) = delete;

  const std::string& Name() const { return name_; }
  bool IsUtf8() const { return kind_ == Kind::kUtf8; }
  bool IsSingleByte() const { return kind_ == Kind::kSingleByte; }

  // Byte length of the character that starts at text[pos] (pos < text.size()).
  size_t CharLength(std::string_view text, size_t pos) const;

  // Number of characters in text.
  size_t CharCount(std::string_view text) const;

  // True when text has more than n characters; stops counting early. The words of most
  // texts begin with ASCII bytes, each a character of its own in every code page here.
  bool HasMoreCharsThan(std::string_view text, size_t n) const {
    if (text.size() <= n) return false;  // every character takes at least one byte
    if (kind_ == Kind::kSingleByte) return true;
    for (size_t i = 0; i <= n; ++i) {
      if (static_cast<unsigned char>(text[i]) >= 0x80) return CountsMoreCharsThan(text, n);
    }
    return true;
  }

  // Byte offset of the character with 0-based index `chars`, or text.size() when text
  // has no more than that many characters.
  size_t ByteOffsetOfChar(std::string_view text, size_t chars) const;

  // The code point of the character at text[pos] and its byte length.
  char32_t DecodeAt(std::string_view text, size_t pos, size_t* length) const;

  // Text as UTF-16 (for the collator) and as UTF-8 (for display).
  void AppendUtf16(std::string_view text, std::u16string& out) const;
  std::string ToUtf8(std::string_view text) const;
  // Text as UTF-8 without a copy where it already is (ASCII text in a UTF-8 code page);
  // otherwise decoded into scratch, which the view then refers to.
  std::string_view AsUtf8(std::string_view text, std::string& scratch) const {
    if (IsUtf8() && IsAscii(text)) return text;
    scratch = ToUtf8(text);
    return scratch;
  }

  // The reverse of ToUtf8: U+F700..U+F7FF go back to their byte; a character that the
  // code page cannot hold becomes "?".
  std::string FromUtf8(std::string_view utf8) const;

  // Per-character simple upper case. A character whose upper case the code page cannot
  // hold, and a byte that is not valid in the code page, stay as they are.
  std::string ToUpper(std::string_view text) const;

 private:
  enum class Kind { kUtf8, kSingleByte, kMultiByte };
  struct Converter;

  CodePage(std::string name, Kind kind);
  bool CountsMoreCharsThan(std::string_view text, size_t n) const;
  // Encodes one code point into the code page; false when it cannot hold it.
  bool Encode(char32_t cp, std::string& out) const;

  std::string name_;
  Kind kind_;
  std::unique_ptr<Converter> converter_;       // ICU converter, for kMultiByte
  std::array<char32_t, 256> byte_to_cp_{};     // kSingleByte: 0 means not valid (except byte 0)
  std::array<bool, 256> byte_valid_{};
  std::array<unsigned char, 256> upper_byte_{};  // kSingleByte and ASCII in kUtf8
};

}  // namespace keyw
