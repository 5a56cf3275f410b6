// The plain reference implementations; see reference.h.
#include "reference.h"

#include <string>

namespace keyw::reference {

// Needs pos < s.size(), since b(0) is read unconditionally. Each longer form tests left before it
// reads the next byte, so a sequence cut off by the end of s counts as 1 and nothing past the end
// is touched.
size_t CharLength(bool utf8, std::string_view s, size_t pos) {
  if (!utf8) return 1;
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[pos + i]); };
  const size_t left = s.size() - pos;
  const unsigned char b0 = b(0);
  const auto in = [](unsigned char x, unsigned char lo, unsigned char hi) { return x >= lo && x <= hi; };
  if (b0 < 0x80) return 1;
  if (in(b0, 0xC2, 0xDF)) return left >= 2 && in(b(1), 0x80, 0xBF) ? 2 : 1;
  // The narrower second-byte ranges shut out malformed forms: from A0 after E0 and from 90 after
  // F0 exclude overlong encodings, up to 9F after ED excludes surrogates, and up to 8F after F4
  // stops at U+10FFFF.
  if (b0 == 0xE0) return left >= 3 && in(b(1), 0xA0, 0xBF) && in(b(2), 0x80, 0xBF) ? 3 : 1;
  if (in(b0, 0xE1, 0xEC) || in(b0, 0xEE, 0xEF)) {
    return left >= 3 && in(b(1), 0x80, 0xBF) && in(b(2), 0x80, 0xBF) ? 3 : 1;
  }
  if (b0 == 0xED) return left >= 3 && in(b(1), 0x80, 0x9F) && in(b(2), 0x80, 0xBF) ? 3 : 1;
  if (b0 == 0xF0) {
    return left >= 4 && in(b(1), 0x90, 0xBF) && in(b(2), 0x80, 0xBF) && in(b(3), 0x80, 0xBF) ? 4 : 1;
  }
  if (in(b0, 0xF1, 0xF3)) {
    return left >= 4 && in(b(1), 0x80, 0xBF) && in(b(2), 0x80, 0xBF) && in(b(3), 0x80, 0xBF) ? 4 : 1;
  }
  if (b0 == 0xF4) {
    return left >= 4 && in(b(1), 0x80, 0x8F) && in(b(2), 0x80, 0xBF) && in(b(3), 0x80, 0xBF) ? 4 : 1;
  }
  // Stray continuation bytes, C0, C1 and F5 to FF end here. The length is never 0, so loops that
  // step by it always advance.
  return 1;
}

size_t CharCount(bool utf8, std::string_view s) {
  size_t count = 0;
  for (size_t pos = 0; pos < s.size(); pos += CharLength(utf8, s, pos)) ++count;
  return count;
}

std::vector<std::string> Chars(bool utf8, std::string_view s) {
  std::vector<std::string> out;
  for (size_t pos = 0; pos < s.size();) {
    const size_t n = CharLength(utf8, s, pos);
    out.emplace_back(s.substr(pos, n));
    pos += n;
  }
  return out;
}

// A break ends an entry rather than separating two, so "a\r\n" gives one entry, while "a\r\n\nb"
// gives "a", "" and "b".
Lines SetText(std::string_view t) {
  Lines list;
  size_t p = 0;
  while (p < t.size() && t[p] != '\0') {
    const size_t start = p;
    while (p < t.size() && t[p] != '\0' && t[p] != '\r' && t[p] != '\n') ++p;
    list.emplace_back(t.substr(start, p - start));
    // CR and LF are each optional but taken in this order: CR LF is one break, LF CR is two.
    if (p < t.size() && t[p] == '\r') ++p;
    if (p < t.size() && t[p] == '\n') ++p;
  }
  return list;
}

std::string Text(const Lines& list) {
  std::string text;
  for (const std::string& entry : list) text += entry + "\r\n";
  return text;
}

// The cast to unsigned keeps bytes from 0x80 up from comparing as negative and being trimmed. NUL
// and the other control bytes up to 0x20 do go.
std::string Trim(std::string_view s) {
  size_t begin = 0, end = s.size();
  while (begin < end && static_cast<unsigned char>(s[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(s[end - 1]) <= 0x20) --end;
  return std::string(s.substr(begin, end - begin));
}

// The pattern must not be empty, or p would never advance. One pass only halves a run: three
// spaces with "  " to " " leave two.
std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view replacement) {
  std::string out;
  size_t p = 0;
  while (p < text.size()) {
    if (text.substr(p, pattern.size()) == pattern) {
      out += replacement;
      p += pattern.size();
    } else {
      out += text[p++];
    }
  }
  return out;
}

// Trimming comes after the replacement, so the break from a final ";" disappears, but "a;;b" still
// yields a blank mask in the middle.
Lines SplitMasks(std::string_view mask_text) {
  return SetText(Trim(ReplaceAll(mask_text, ";", "\r\n")));
}

namespace {

bool WildcardMatch(const std::vector<std::string>& mask, size_t m, const std::vector<std::string>& name, size_t n,
                   std::vector<signed char>& memo) {
  // A row per mask position, a column per name position; -1 means not yet known. The reference
  // stays valid through the recursion because memo is never resized.
  signed char& known = memo[m * (name.size() + 1) + n];
  if (known >= 0) return known;
  bool match = false;
  if (m == mask.size()) {
    match = n == name.size();
  } else if (mask[m] == "*") {
    // The star either ends here or swallows one character and stays. Each call raises m or n, so
    // the recursion ends.
    match = WildcardMatch(mask, m + 1, name, n, memo) ||
            (n < name.size() && WildcardMatch(mask, m, name, n + 1, memo));
  } else if (n < name.size() && (mask[m] == "?" || mask[m] == name[n])) {
    match = WildcardMatch(mask, m + 1, name, n + 1, memo);
  }
  known = match ? 1 : 0;
  return match;
}

}  // namespace

bool WildcardMatch(const std::vector<std::string>& mask, const std::vector<std::string>& name) {
  std::vector<signed char> memo((mask.size() + 1) * (name.size() + 1), -1);
  return WildcardMatch(mask, 0, name, 0, memo);
}

Lines Fragments(std::string_view text) {
  Lines out;
  for (size_t j = 0; j < text.size(); ++j) {
    if (text[j] != '>') continue;
    const size_t k = text.find('<', j);
    // The search runs from each ">" on its own, so fragments may overlap: "a>b>c<" gives "b>c" and
    // "c".
    out.push_back(k == std::string_view::npos ? std::string() : std::string(text.substr(j + 1, k - j - 1)));
  }
  return out;
}

Words Normalise(const Lines& fragments, bool utf8) {
  static const std::pair<std::string_view, std::string_view> kSteps[] = {
      {",", " "},     {":", " "},    {".", " "},     {"-", " "},     {"=", " "},    {"*", " "},
      {"&", " "},     {"%", " "},    {"|", " "},     {"+", " "},     {"]", " "},    {"[", " "},
      {"{", " "},     {"}", " "},    {">", " "},     {"<", " "},     {",", " "},    {";", " "},
      {"\"", " "},    {"'", " "},    {")", " "},     {"(", " "},     {"quot", " "}, {"nbsp", " "},
      {"laquo", " "}, {"raquo", " "}, {"  ", " "},   {"  ", " "},    {" ", "\r\n"}, {"\r\n\r\n", "\r\n"},
      {"\r\n\r\n", "\r\n"}, {"\r\n\r\n", "\r\n"},
  };
  static_assert(sizeof kSteps / sizeof kSteps[0] == 32);
  Lines list = SetText(Trim(Text(fragments)));
  // The steps depend on their order, and repeated ones shorten runs further. Text is rebuilt and
  // split again after each step, so a leading blank entry can survive: ".ab" ends as "" and "ab",
  // an entry_count of 2 with one word.
  for (const auto& [pattern, replacement] : kSteps) list = SetText(ReplaceAll(Text(list), pattern, replacement));
  Words result;
  result.entry_count = static_cast<long long>(list.size());
  for (const std::string& entry : list) {
    if (CharCount(utf8, entry) > 1) result.words.push_back(entry);
  }
  return result;
}

Selection CountAndSelect(const Lines& words, std::string_view current_file_path, bool utf8,
                         const std::function<int(std::string_view, std::string_view)>& compare) {
  // Every word against every word; each occurrence offers its count entry to a sorted
  // list that drops an entry equal to one it holds and otherwise puts it before the
  // first greater one (found by halving, as a sorted list finds its place).
  Lines count_list;
  for (size_t i = 0; i < words.size(); ++i) {
    long long c = 0;
    for (size_t j = 0; j < words.size(); ++j) c += words[j] == words[i] ? 1 : 0;
    // Occurrences are counted by bytes, but the list is ordered and deduplicated by compare. A
    // repeated word builds the same entry again, which is then found equal and dropped.
    const std::string entry = words[i] + std::string(kEntrySeparator) + std::to_string(c);
    size_t lo = 0, hi = count_list.size();
    bool equal = false;
    while (lo < hi) {
      const size_t mid = (lo + hi) / 2;
      const int order = compare(count_list[mid], entry);
      if (order < 0) {
        lo = mid + 1;
      } else {
        // An equal entry does not stop the halving; it moves left like a greater one, and the flag
        // prevents the insertion.
        if (order == 0) equal = true;
        hi = mid;
      }
    }
    if (!equal) count_list.insert(count_list.begin() + static_cast<long>(lo), entry);
  }

  Selection s;
  s.count_entries = static_cast<long long>(count_list.size());
  std::string file_words;
  for (const std::string& entry : count_list) {
    const size_t p = entry.find(kEntrySeparator);
    const std::string word = Trim(std::string_view(entry).substr(0, p));
    const std::string caption = Trim(std::string_view(entry).substr(p + kEntrySeparator.size()));
    const long long c = std::stoll(caption);
    const bool long_word = CharCount(utf8, word) > 3;
    if (c > 3) {
      s.table1.push_back({caption, word});
      if (long_word) file_words += "," + word;
    }
    // Nested thresholds: "the" 12 times reaches only table1, "word" 12 times reaches both tables
    // and both word strings, and "word" 4 times only table1 and file_words.
    if (c > 10 && long_word) {
      s.table2.push_back({caption, word});
      s.frequent_words += "," + word;
    }
  }
  const std::string path = Trim(current_file_path);
  const size_t slash = path.rfind('/');
  // Each word brings its own leading comma: "/a/b.htm" with "word" gives "b.htm**=|=**,word".
  s.report_line = (slash == std::string::npos ? path : path.substr(slash + 1)) + "**=|=**" + file_words;
  return s;
}

}  // namespace keyw::reference
