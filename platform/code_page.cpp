// Code page services on top of ICU's converters. UTF-8 and single-byte charsets, the
// ones that matter in practice, are handled by tables and a hand-written decoder
// without calling ICU per character; other multi-byte charsets go through an ICU
// converter one character at a time.
#include "platform/code_page.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace keyw {

// Appends one code point in the shortest form that holds it, for example U+20AC as E2 82 AC:
// 0x20AC >> 12 is 2, the middle six bits are 02 and the last six are 2C. Surrogates and values
// above U+10FFFF are not checked here; Encode refuses them before it calls this.
void AppendUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

namespace {

// Decodes one well-formed UTF-8 sequence at text[pos] (the ranges of the Unicode
// standard's table of well-formed byte sequences). Returns its length, or 0 when the
// bytes there do not form one.
size_t Utf8SequenceAt(std::string_view text, size_t pos, char32_t* cp) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data()) + pos;
  const size_t left = text.size() - pos;
  // Read without a length check, so pos must be less than text.size(); every loop that calls this
  // tests that first.
  const unsigned char b0 = s[0];
  if (b0 < 0x80) {
    *cp = b0;
    return 1;
  }
  auto cont = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  // C0 and C1 are left out because they could only begin a two-byte form of a value below 0x80,
  // which has to be one byte.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (left < 2 || !cont(s[1])) return 0;
    *cp = ((b0 & 0x1F) << 6) | (s[1] & 0x3F);
    return 2;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (left < 3) return 0;
    // The second byte carries the limits of the whole sequence. After E0 it starts at A0, or the
    // value would be below U+0800 and fit in two bytes; after ED it ends at 9F, since ED A0 80
    // would be the surrogate U+D800.
    const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
    const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
    if (s[1] < lo || s[1] > hi || !cont(s[2])) return 0;
    *cp = ((b0 & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F);
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (left < 4) return 0;
    // F0 needs at least 90 to reach U+10000, and F4 may go no further than 8F, which ends at
    // U+10FFFF.
    const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
    const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
    if (s[1] < lo || s[1] > hi || !cont(s[2]) || !cont(s[3])) return 0;
    *cp = ((b0 & 0x07) << 18) | ((s[1] & 0x3F) << 12) | ((s[2] & 0x3F) << 6) | (s[3] & 0x3F);
    return 4;
  }
  return 0;
}

// A variable set to the empty string counts as unset, so LC_ALL="" lets the next name decide. The
// result is empty when no name has a value.
std::string FirstSet(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

}  // namespace

// Owns the ICU converter of a multi-byte page. The other two kinds close theirs in ForName and
// work without one.
struct CodePage::Converter {
  UConverter* cnv = nullptr;
  std::mutex mutex;  // an ICU converter keeps state; calls on it are serialised
  ~Converter() {
    if (cnv != nullptr) ucnv_close(cnv);
  }
};

CodePage::CodePage(std::string name, Kind kind) : name_(std::move(name)), kind_(kind) {}
CodePage::~CodePage() = default;

// Takes what stands between the first dot and the "@" modifier: "de_DE.ISO-8859-1@euro" gives
// "ISO-8859-1". A locale without a dot, such as "C", gives an empty string, which Current turns
// into UTF-8.
std::string CodePage::CharsetOfLocale(std::string_view locale) {
  const size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return {};
  std::string_view charset = locale.substr(dot + 1);
  const size_t at = charset.find('@');
  if (at != std::string_view::npos) charset = charset.substr(0, at);
  return std::string(charset);
}

const CodePage& CodePage::Utf8() {
  // Released and never deleted, so the reference stays good even for code that runs while static
  // objects are destroyed.
  static const CodePage* utf8 = ForName("UTF-8").release();
  return *utf8;
}

const CodePage& CodePage::Current() {
  // The environment is read once, at the first call; a later change to it has no effect. A charset
  // that ICU cannot open falls back to UTF-8, just as a missing one does.
  static const CodePage* current = [] {
    const std::string charset = CharsetOfLocale(FirstSet({"LC_ALL", "LC_CTYPE", "LANG"}));
    std::unique_ptr<CodePage> page;
    if (!charset.empty()) page = ForName(charset);
    if (!page) page = ForName("UTF-8");
    return page.release();
  }();
  return *current;
}

// Picks the kind of page from what ICU says about the converter and fills the byte tables the
// other methods rely on. Returns null for a charset ICU cannot open. The converter is closed on
// the UTF-8 and single-byte paths and handed to the page on the multi-byte path.
std::unique_ptr<CodePage> CodePage::ForName(std::string_view charset) {
  const std::string name(charset);
  UErrorCode status = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(name.c_str(), &status);
  if (U_FAILURE(status) || cnv == nullptr) return nullptr;
  const char* canonical = ucnv_getName(cnv, &status);
  const std::string canonical_name = U_SUCCESS(status) && canonical ? canonical : name;
  const UConverterType type = ucnv_getType(cnv);

  std::unique_ptr<CodePage> page;
  if (type == UCNV_UTF8) {
    ucnv_close(cnv);
    page.reset(new CodePage(canonical_name, Kind::kUtf8));
    for (int b = 0; b < 256; ++b) {
      page->byte_valid_[b] = b < 0x80;
      page->byte_to_cp_[b] = b < 0x80 ? static_cast<char32_t>(b) : 0;
      page->upper_byte_[b] = static_cast<unsigned char>(b >= 'a' && b <= 'z' ? b - 32 : b);
    }
    return page;
  }
  if (ucnv_getMaxCharSize(cnv) == 1 && ucnv_getMinCharSize(cnv) == 1) {
    page.reset(new CodePage(canonical_name, Kind::kSingleByte));
    // With the stop callback a byte that has no mapping is an error rather than U+FFFD, which is
    // how byte_valid_ learns which bytes the charset leaves undefined.
    ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    for (int b = 0; b < 256; ++b) {
      const char in = static_cast<char>(b);
      const char* src = &in;
      UErrorCode err = U_ZERO_ERROR;
      // Clears what a failed byte may have left in the converter, so that each byte is judged
      // alone.
      ucnv_reset(cnv);
      const UChar32 cp = ucnv_getNextUChar(cnv, &src, src + 1, &err);
      page->byte_valid_[b] = U_SUCCESS(err);
      page->byte_to_cp_[b] = U_SUCCESS(err) ? static_cast<char32_t>(cp) : 0;
    }
    ucnv_close(cnv);
    // A second pass, because the search for the upper case needs byte_to_cp_ complete. In
    // ISO-8859-1, E9 finds C9, but FF (U+00FF) has its upper case at U+0178, which no byte holds,
    // so it stays as it is.
    for (int b = 0; b < 256; ++b) {
      page->upper_byte_[b] = static_cast<unsigned char>(b);
      if (!page->byte_valid_[b]) continue;
      const char32_t upper = static_cast<char32_t>(u_toupper(static_cast<UChar32>(page->byte_to_cp_[b])));
      if (upper == page->byte_to_cp_[b]) continue;
      for (int c = 0; c < 256; ++c) {
        if (page->byte_valid_[c] && page->byte_to_cp_[c] == upper) {
          page->upper_byte_[b] = static_cast<unsigned char>(c);
          break;
        }
      }
    }
    return page;
  }
  page.reset(new CodePage(canonical_name, Kind::kMultiByte));
  ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  // An unmappable character must fail here, not become a substitute, for Encode to return false
  // and let its caller choose the fallback.
  ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  page->converter_ = std::make_unique<Converter>();
  page->converter_->cnv = cnv;
  // Bytes below 0x80 are taken as ASCII characters of their own. CharLength, AppendUtf16, ToUtf8
  // and ToUpper depend on this when they pass over such bytes without the converter.
  for (int b = 0; b < 256; ++b) {
    page->byte_valid_[b] = b < 0x80;
    page->byte_to_cp_[b] = b < 0x80 ? static_cast<char32_t>(b) : 0;
    page->upper_byte_[b] = static_cast<unsigned char>(b >= 'a' && b <= 'z' ? b - 32 : b);
  }
  return page;
}

// Decodes the character at pos, which must lie inside text. *length is at least 1 whatever the
// bytes are, so callers that step by it reach the end. A byte that cannot be decoded is consumed
// alone and comes back as kInvalidByteBase plus its value, which FromUtf8 can undo.
char32_t CodePage::DecodeAt(std::string_view text, size_t pos, size_t* length) const {
  const auto b = static_cast<unsigned char>(text[pos]);
  switch (kind_) {
    case Kind::kSingleByte:
      *length = 1;
      return byte_valid_[b] ? byte_to_cp_[b] : kInvalidByteBase + b;
    case Kind::kUtf8: {
      char32_t cp;
      const size_t n = Utf8SequenceAt(text, pos, &cp);
      *length = n == 0 ? 1 : n;
      return n == 0 ? kInvalidByteBase + b : cp;
    }
    case Kind::kMultiByte: {
      // The page is const to its callers but the converter is not: the lock keeps threads apart,
      // and the reset makes each character independent of the one decoded before.
      std::lock_guard<std::mutex> lock(converter_->mutex);
      ucnv_reset(converter_->cnv);
      const char* src = text.data() + pos;
      const char* limit = text.data() + text.size();
      UErrorCode err = U_ZERO_ERROR;
      const UChar32 cp = ucnv_getNextUChar(converter_->cnv, &src, limit, &err);
      // A call that succeeds without consuming anything is treated as a failure too, since a
      // length of 0 would keep the callers' loops from ending.
      if (U_FAILURE(err) || src == text.data() + pos) {
        *length = 1;
        return kInvalidByteBase + b;
      }
      *length = static_cast<size_t>(src - (text.data() + pos));
      return static_cast<char32_t>(cp);
    }
  }
  *length = 1;
  return b;
}

size_t CodePage::CharLength(std::string_view text, size_t pos) const {
  const auto b = static_cast<unsigned char>(text[pos]);
  if (kind_ == Kind::kSingleByte || b < 0x80) return 1;
  size_t length;
  DecodeAt(text, pos, &length);
  return length;
}

// An undecodable byte counts as one character: in UTF-8 the bytes C3 A9 FF make 2.
size_t CodePage::CharCount(std::string_view text) const {
  if (kind_ == Kind::kSingleByte) return text.size();
  size_t count = 0;
  for (size_t pos = 0; pos < text.size(); ++count) pos += CharLength(text, pos);
  return count;
}

// Stops at character n + 1, so asking whether a long text exceeds a small limit does not walk all
// of it.
bool CodePage::CountsMoreCharsThan(std::string_view text, size_t n) const {
  size_t count = 0;
  for (size_t pos = 0; pos < text.size(); pos += CharLength(text, pos)) {
    if (++count > n) return true;
  }
  return false;
}

// Steps over whole characters, so the offset does not fall inside one: in UTF-8, 2 characters into
// "aéb" is byte 3. A count beyond the text gives text.size().
size_t CodePage::ByteOffsetOfChar(std::string_view text, size_t chars) const {
  if (kind_ == Kind::kSingleByte) return chars < text.size() ? chars : text.size();
  size_t pos = 0;
  for (size_t i = 0; i < chars && pos < text.size(); ++i) pos += CharLength(text, pos);
  return pos;
}

void CodePage::AppendUtf16(std::string_view text, std::u16string& out) const {
  for (size_t pos = 0; pos < text.size();) {
    if (kind_ != Kind::kSingleByte) {
      // A run of ASCII is widened in one step: most words are nothing else, and a
      // character at a time costs a check of the string's room for each.
      size_t end = pos;
      while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80) ++end;
      if (end > pos) {
        const size_t at = out.size();
        out.resize(at + (end - pos));
        char16_t* to = out.data() + at;
        for (size_t i = pos; i < end; ++i) *to++ = static_cast<char16_t>(text[i]);
        pos = end;
        continue;
      }
    }
    size_t length;
    const char32_t cp = DecodeAt(text, pos, &length);
    pos += length;
    if (cp < 0x10000) {
      out.push_back(static_cast<char16_t>(cp));
    } else {
      // Beyond U+FFFF a character takes two units: U+1F600 becomes D83D DE00.
      out.push_back(static_cast<char16_t>(U16_LEAD(cp)));
      out.push_back(static_cast<char16_t>(U16_TRAIL(cp)));
    }
  }
}

std::string CodePage::ToUtf8(std::string_view text) const {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const auto b = static_cast<unsigned char>(text[pos]);
    // Single-byte pages are kept off this shortcut because their tables need not agree with ASCII
    // below 0x80, as in the EBCDIC charsets.
    if (b < 0x80 && kind_ != Kind::kSingleByte) {
      out.push_back(static_cast<char>(b));
      ++pos;
      continue;
    }
    size_t length;
    const char32_t cp = DecodeAt(text, pos, &length);
    if (kind_ == Kind::kUtf8 && length > 1) {
      out.append(text.substr(pos, length));  // already UTF-8
    } else {
      AppendUtf8(cp, out);
    }
    pos += length;
  }
  return out;
}

// Appends cp in this charset, or returns false and leaves out untouched. Callers count on that:
// FromUtf8 then writes '?', and ToUpper copies the original bytes.
bool CodePage::Encode(char32_t cp, std::string& out) const {
  switch (kind_) {
    case Kind::kUtf8:
      if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
      AppendUtf8(cp, out);
      return true;
    case Kind::kSingleByte:
      for (int c = 0; c < 256; ++c) {
        if (byte_valid_[c] && byte_to_cp_[c] == cp) {
          out.push_back(static_cast<char>(c));
          return true;
        }
      }
      return false;
    case Kind::kMultiByte: {
      UChar units[2];
      int32_t n = 0;
      // Gives one unit, or a surrogate pair above U+FFFF; n is then 1 or 2.
      U16_APPEND_UNSAFE(units, n, static_cast<UChar32>(cp));
      char buffer[16];
      std::lock_guard<std::mutex> lock(converter_->mutex);
      ucnv_reset(converter_->cnv);
      UErrorCode err = U_ZERO_ERROR;
      const int32_t len = ucnv_fromUChars(converter_->cnv, buffer, sizeof buffer, units, n, &err);
      if (U_FAILURE(err) || len <= 0) return false;
      out.append(buffer, static_cast<size_t>(len));
      return true;
    }
  }
  return false;
}

// The way back from ToUtf8, including the bytes that could not be decoded there.
std::string CodePage::FromUtf8(std::string_view utf8) const {
  std::string out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    char32_t cp;
    size_t n = Utf8SequenceAt(utf8, pos, &cp);
    if (n == 0) {  // not UTF-8 after all: keep the byte
      out.push_back(utf8[pos]);
      ++pos;
      continue;
    }
    pos += n;
    // Tested before Encode, which on a UTF-8 page would accept the code point and write it as a
    // character instead of restoring the single byte.
    if (cp >= kInvalidByteBase && cp < kInvalidByteBase + 0x100) {
      out.push_back(static_cast<char>(cp - kInvalidByteBase));
    } else if (!Encode(cp, out)) {
      out.push_back('?');
    }
  }
  return out;
}

// Maps one code point to one code point, so "ß" stays as it is. The byte length can still change:
// in UTF-8 the two bytes of U+0131 become the one byte "I".
std::string CodePage::ToUpper(std::string_view text) const {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (kind_ == Kind::kSingleByte || b < 0x80) {
      out.push_back(static_cast<char>(upper_byte_[b]));
      ++pos;
      continue;
    }
    size_t length;
    const char32_t cp = DecodeAt(text, pos, &length);
    // Private-use code points (where invalid bytes land) have no upper case.
    const char32_t upper = static_cast<char32_t>(u_toupper(static_cast<UChar32>(cp)));
    if (upper == cp || !Encode(upper, out)) out.append(text.substr(pos, length));
    pos += length;
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  // Eight ASCII bytes at a time, since most of a page is ASCII.
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  size_t i = 0;
  while (i < size) {
    if (i + 8 <= size) {
      uint64_t block;
      std::memcpy(&block, bytes + i, 8);
      // Tests the top bit of all eight bytes at once, so the machine's byte order does not matter.
      // A block with any other byte is taken one character at a time from i.
      if ((block & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    const unsigned char c = bytes[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t length;
    char32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + length > size) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (bytes[i + k] & 0x3F);
    }
    // The lead byte and continuation bits alone let some bad forms through, so the value is
    // checked: E0 80 80 gives 0, below 0x800, and F4 90 80 80 gives 0x110000. Two-byte forms need
    // no check, as C2 already starts at 0x80.
    if ((length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (length == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
      return false;
    }
    i += length;
  }
  return true;
}

// True for Unicode's general category Cf, such as the soft hyphen U+00AD and the zero width joiner
// U+200D.
bool IsFormatCharacter(char32_t cp) { return u_charType(static_cast<UChar32>(cp)) == U_FORMAT_CHAR; }

}  // namespace keyw
