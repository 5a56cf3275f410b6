#include "corpus/stop_words.h"

#include <optional>
#include <string>

#include "platform/code_page.h"
#include "platform/failure.h"
#include "platform/file_reading.h"
#include "platform/unicode_words.h"

namespace keyw {

StopWords ParseStopWords(std::string_view text, std::string_view name, UnicodeWords& words) {
  const std::string list = "Stop list " + Quoted(name);
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte order mark
  StopWords stop;
  size_t number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (!IsValidUtf8(line)) throw Failure(list + " is not UTF-8 text (line " + std::to_string(number) + ")");
    line = line.substr(0, line.find('#'));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty()) continue;
    // Read with the word breaks and the folding of the counting, so that the word left
    // out is one that can be counted: "well-known" is two words, "e.g." counts as "e.g".
    std::string counted;  // the words as counted, quoted, for a message
    std::optional<std::string> word;
    const long long found = words.ForEachWord(line, SentenceEnds::kNone, [&](const TextWord& each) {
      counted += (counted.empty() ? "" : ", ") + Quoted(each.folded);
      if (each.begin == 0 && each.end == line.size()) word = std::string(each.folded);
    });
    if (found == 1 && word) {
      stop.insert(std::move(*word));
      continue;
    }
    const std::string what = found == 0  ? " holds no word: "
                             : found > 1 ? " holds more than one word: "
                                         : " is not one word as counted: ";
    throw Failure(list + " line " + std::to_string(number) + what + Quoted(line) + " is counted as " +
                  (found == 0 ? "none" : counted));
  }
  return stop;
}

StopWords ReadStopWords(const std::string& path, UnicodeWords& words) {
  return ParseStopWords(ReadWholeFile(path), path, words);
}

}  // namespace keyw
