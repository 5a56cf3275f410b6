// A stop list (--stop-words): words left out of the corpus outputs of --words visible.
// The file is UTF-8 text, one word a line; blanks around a word do not count, "#"
// begins a comment to the end of its line, and an empty line is passed over. Each line
// is read with the word breaks and the case folding of the counting, so "The" in the
// list leaves out "the", and a line that is not one word as counted could leave out
// nothing: "well-known" (two words), "e.g." (counted as "e.g"), "—" (none).
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

namespace keyw {

class UnicodeWords;

struct StopWordHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};
using StopWords = std::unordered_set<std::string, StopWordHash, std::equal_to<>>;

// The folded words of a stop list's text; name is how messages name the file. Throws
// Failure for text that is not UTF-8, and for a line that is not one word as counted:
//   "Stop list "x" line 3 holds more than one word: "well-known" is counted as "well", "known""
//   "Stop list "x" line 4 is not one word as counted: "e.g." is counted as "e.g""
//   "Stop list "x" line 5 holds no word: "—" is counted as none"
StopWords ParseStopWords(std::string_view text, std::string_view name, UnicodeWords& words);

// The same, read from a file.
StopWords ReadStopWords(const std::string& path, UnicodeWords& words);

}  // namespace keyw
