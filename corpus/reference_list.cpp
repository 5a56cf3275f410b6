#include "corpus/reference_list.h"

#include <charconv>
#include <cstdint>

#include "platform/code_page.h"
#include "platform/failure.h"
#include "platform/file_reading.h"

namespace keyw {

ReferenceList::ReferenceList(std::string_view bytes, std::string_view name) {
  auto refuse = [&](size_t line, const std::string& what) {
    throw Failure("Reference list " + Quoted(name) + " line " + std::to_string(line) + ": " + what);
  };
  // A list saved by an editor may begin with a byte order mark, and end with empty lines.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  // (No line ends in a CR or a line feed of its own: a word's are escaped.)
  while (bytes.ends_with('\n') || bytes.ends_with('\r')) bytes.remove_suffix(1);
  size_t line_number = 0;
  size_t fields = 3;  // a list of visible words has two more, which the comparison needs not
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(at, end - at);
    at = end + 1;
    ++line_number;
    // A list saved by a spreadsheet may end its lines with CR LF; a CR of a word is escaped.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line_number == 1) {
      if (line == "word\tcount\tfiles\tper_million\tdispersion") {
        fields = 5;
      } else if (line != "word\tcount\tfiles") {
        throw Failure("Reference list " + Quoted(name) +
                      " is no word list: its first line is not \"word<TAB>count<TAB>files\" (as --corpus writes it)");
      }
      continue;
    }
    const size_t tab1 = line.find('\t');
    const size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
    const size_t tab3 = tab2 == std::string_view::npos ? tab2 : line.find('\t', tab2 + 1);
    const size_t tab4 = tab3 == std::string_view::npos ? tab3 : line.find('\t', tab3 + 1);
    const bool whole = fields == 3 ? tab2 != std::string_view::npos && tab3 == std::string_view::npos
                                   : tab4 != std::string_view::npos && line.find('\t', tab4 + 1) == std::string_view::npos;
    if (!whole) refuse(line_number, fields == 3 ? "not three fields separated by tabs" : "not five fields separated by tabs");
    const std::string_view word = line.substr(0, tab1);
    const std::string_view count_text = line.substr(tab1 + 1, tab2 - tab1 - 1);
    const std::string_view files_text = line.substr(tab2 + 1, tab3 == std::string_view::npos ? std::string_view::npos : tab3 - tab2 - 1);
    if (word.empty()) refuse(line_number, "empty word");
    // A word is refused for what comes first in it: a byte that is no UTF-8, or a
    // backslash that is no escape (the escapes are ASCII, so they break no character).
    for (size_t i = 0; i < word.size(); ++i) {
      if (word[i] != '\\') continue;
      if (i + 1 >= word.size() || std::string_view("\\tnr").find(word[i + 1]) == std::string_view::npos) {
        if (!IsValidUtf8(word.substr(0, i))) refuse(line_number, "the word is not UTF-8");
        refuse(line_number, "a backslash that is not one of \\\\, \\t, \\n, \\r");
      }
      ++i;
    }
    if (!IsValidUtf8(word)) refuse(line_number, "the word is not UTF-8");
    auto number = [&](std::string_view text, std::string_view what) {
      long long value = -1;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) {
        refuse(line_number, std::string(what) + " is not a whole number from 0 on");
      }
      return value;
    };
    const long long count = number(count_text, "the count");
    number(files_text, "the number of files");
    if (total_ > INT64_MAX - count) refuse(line_number, "the counts add up to more than a number holds");
    total_ += count;
    words_.push_back(Entry{std::string(word), count});
  }
  if (line_number == 0) throw Failure("Reference list " + Quoted(name) + " is empty");
  // Against no words every word would be used as the reference uses it, and every
  // per-million figure of the reference a division by zero.
  if (words_.empty()) throw Failure("Reference list " + Quoted(name) + " holds no words, only its header");
  if (total_ == 0) throw Failure("Reference list " + Quoted(name) + " counts no words: every count is 0");
  index_.reserve(words_.size());
  for (size_t i = 0; i < words_.size(); ++i) {
    if (!index_.emplace(words_[i].word, i).second) {
      const size_t first = index_[words_[i].word];
      throw Failure("Reference list " + Quoted(name) + " line " + std::to_string(i + 2) + ": the word of line " +
                    std::to_string(first + 2) + " again");
    }
  }
}

std::shared_ptr<const ReferenceList> ReferenceList::Load(const std::string& path) {
  const ReadOnlyFile file(path);
  return std::make_shared<const ReferenceList>(file.Bytes(), path);
}

size_t ReferenceList::IndexOf(std::string_view escaped_word) const {
  const auto found = index_.find(escaped_word);
  return found == index_.end() ? npos : found->second;
}

}  // namespace keyw
