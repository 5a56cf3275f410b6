// Plain reference implementations for the fuzz targets, written from the program's rules
// and nothing else: slow, literal and free of the production code's shortcuts. A fuzz
// target runs the production code and these on the same input and stops at the first
// difference. They live in a file of their own that is built without the fuzzer's
// coverage, so that their branches neither slow the targets down nor count as progress. Only the collator (the locale order) and the code page's upper-casing come
// from the platform layer; everything else here stands alone.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace keyw::reference {

using Lines = std::vector<std::string>;

// ---- Characters ------------------------------------------------------------------

// Length of the character at s[pos]: 1 for every byte of a single-byte code page; in
// UTF-8 the length of a well-formed sequence (the Unicode standard's table of
// well-formed byte sequences), and 1 for a byte that starts none.
size_t CharLength(bool utf8, std::string_view s, size_t pos);

size_t CharCount(bool utf8, std::string_view s);

std::vector<std::string> Chars(bool utf8, std::string_view s);

// ---- Line list -------------------------------------------------------------------

// Setting the text form, step by step as the rules give it.
Lines SetText(std::string_view t);

std::string Text(const Lines& list);

std::string Trim(std::string_view s);

// Left to right, never overlapping, never searching a replacement again.
std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view replacement);

// ---- Masks -----------------------------------------------------------------------

// ";" becomes CR LF, the whole text is trimmed, then set as a line list's text.
Lines SplitMasks(std::string_view mask_text);

// Whole-name wildcard match over characters: "*" any run (none included), "?" one
// character, anything else itself. Both sides already upper-cased. Recursive, with the
// answers for (mask position, name position) remembered so that many stars stay cheap.
bool WildcardMatch(const std::vector<std::string>& mask, const std::vector<std::string>& name);

// ---- Fragments -------------------------------------------------------------------

// For every ">" of the text, the bytes after it up to the next "<"; empty when no "<"
// follows.
Lines Fragments(std::string_view text);

// ---- Word step -------------------------------------------------------------------

struct Words {
  Lines words;
  long long entry_count = 0;
};

Words Normalise(const Lines& fragments, bool utf8);

// ---- Counting and selection ------------------------------------------------------

struct Row {
  std::string caption, word;
  bool operator==(const Row&) const = default;
};

struct Selection {
  std::vector<Row> table1, table2;
  std::string report_line;
  std::string frequent_words;
  long long count_entries = 0;  // entries the sorted list kept: the selection's range
};

inline constexpr std::string_view kEntrySeparator = "<++*|*++>";

// compare: the collator's Compare (negative, zero, positive).
Selection CountAndSelect(const Lines& words, std::string_view current_file_path, bool utf8,
                         const std::function<int(std::string_view, std::string_view)>& compare);

}  // namespace keyw::reference
