// Masks are sorted into cheap strategies when they are compiled, so that the common
// "*.htm" costs one comparison of the name's end; only masks with inner wildcards go
// through the general matcher.
#include "search/masks.h"

#include <string>

#include "platform/failure.h"

namespace keyw {

LineList SplitMasks(std::string_view mask_text) {
  std::string text;
  text.reserve(mask_text.size() + mask_text.size() / 4);
  for (const char c : mask_text) {
    if (c == ';') {
      text += "\r\n";
    } else {
      text += c;
    }
  }
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  LineList masks;
  masks.SetText(std::string_view(text).substr(begin, end - begin));
  return masks;
}

namespace {

// True when every byte of text belongs to a well-formed character. In UTF-8 such a
// text, found at a character start of a name, covers whole characters of the name;
// so byte comparisons of it agree with comparing character by character.
bool AllValid(const CodePage& code_page, std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    size_t length;
    const char32_t cp = code_page.DecodeAt(text, pos, &length);
    if (length == 1 && cp >= CodePage::kInvalidByteBase && cp <= CodePage::kInvalidByteBase + 0xFF) {
      return false;
    }
    pos += length;
  }
  return true;
}

}  // namespace

MaskSet::MaskSet(const LineList& masks, const CodePage& code_page) : code_page_(code_page) {
  masks_.reserve(masks.Count());
  for (size_t i = 0; i < masks.Count(); ++i) {
    std::string upper = code_page_.ToUpper(masks[i]);
    if (upper.empty()) {
      masks_.push_back({Kind::kBlank, {}});
      continue;
    }
    // Wildcards are single-byte characters; look for them character by character so
    // that a multi-byte character's bytes are never taken for one.
    size_t stars = 0;
    size_t others = 0;  // "?" and inner "*"
    bool first_star = false;
    bool last_star = false;
    for (size_t pos = 0; pos < upper.size();) {
      const size_t length = code_page_.CharLength(upper, pos);
      const bool star = length == 1 && upper[pos] == '*';
      if (star) {
        ++stars;
        if (pos == 0) first_star = true;
        if (pos + 1 == upper.size()) last_star = true;
        if (pos != 0 && pos + 1 != upper.size()) ++others;
      } else if (length == 1 && upper[pos] == '?') {
        ++others;
      }
      pos += length;
    }
    // Byte comparisons of a literal part agree with character ones in a single-byte
    // code page, and in UTF-8 when the part is well formed.
    const bool bytes_align =
        code_page_.IsSingleByte() || (code_page_.IsUtf8() && AllValid(code_page_, upper));
    if (stars == upper.size()) {
      masks_.push_back({Kind::kAny, {}});
    } else if (stars == 0 && others == 0) {
      masks_.push_back({Kind::kLiteral, std::move(upper)});
    } else if (stars == 1 && others == 0 && first_star && bytes_align) {
      masks_.push_back({Kind::kSuffix, upper.substr(1)});
    } else if (stars == 1 && others == 0 && last_star && bytes_align) {
      upper.pop_back();
      masks_.push_back({Kind::kPrefix, std::move(upper)});
    } else {
      masks_.push_back({Kind::kWildcard, std::move(upper)});
    }
  }
}

bool MaskSet::Matches(std::string_view file_name) const {
  std::string name;
  bool upper_cased = false;
  for (const Compiled& mask : masks_) {
    if (mask.kind == Kind::kBlank) throw Failure("Search string cannot be blank");
    if (mask.kind == Kind::kAny) return true;
    if (!upper_cased) {
      name = code_page_.ToUpper(file_name);
      upper_cased = true;
    }
    const std::string_view upper(name);
    bool match = false;
    switch (mask.kind) {
      case Kind::kLiteral:
        match = upper == mask.text;
        break;
      case Kind::kSuffix:
        match = upper.ends_with(mask.text);
        break;
      case Kind::kPrefix:
        match = upper.starts_with(mask.text);
        break;
      case Kind::kWildcard:
        match = MatchesWildcard(mask.text, upper);
        break;
      case Kind::kBlank:
      case Kind::kAny:
        break;
    }
    if (match) return true;
  }
  return masks_.empty();
}

// Greedy matching with one resume point: on a mismatch the last "*" takes one more
// character of the name and matching resumes behind it. Earlier stars never need to
// give anything back, so there is no backtracking beyond that one point, and "?" and
// literals step by whole characters of the code page.
bool MaskSet::MatchesWildcard(std::string_view mask, std::string_view name) const {
  constexpr size_t kNone = std::string_view::npos;
  size_t m = 0;
  size_t n = 0;
  size_t star_m = kNone;  // mask position behind the last "*" seen
  size_t star_n = 0;      // name position where that "*" stopped taking characters
  while (n < name.size()) {
    if (m < mask.size()) {
      const size_t mask_length = code_page_.CharLength(mask, m);
      if (mask_length == 1 && mask[m] == '*') {
        star_m = ++m;
        star_n = n;
        continue;
      }
      const size_t name_length = code_page_.CharLength(name, n);
      if (mask_length == 1 && mask[m] == '?') {
        ++m;
        n += name_length;
        continue;
      }
      if (mask_length == name_length && mask.substr(m, mask_length) == name.substr(n, name_length)) {
        m += mask_length;
        n += name_length;
        continue;
      }
    }
    if (star_m == kNone) return false;
    star_n += code_page_.CharLength(name, star_n);
    n = star_n;
    m = star_m;
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace keyw
