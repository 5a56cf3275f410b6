// A reference word list (--reference): the word list of another site or of a general
// corpus, in the format that --corpus writes, to compare a run's corpus with.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace keyw {

// A reference word list in the --corpus format: a header line "word\tcount\tfiles", then
// one line per word; words are UTF-8 with \\, \t, \n and \r escaped. Words are kept as
// written (escaped), which is how the keyness list writes them too.
class ReferenceList {
 public:
  // Reads the list's bytes; name is how messages name it. A byte order mark before the
  // header and empty lines after the last word are passed over. Throws Failure naming
  // the line for anything that is not such a list: no or another header, a line of other
  // than three fields (an empty line among the words too), a count that is no number
  // from 0 on, an empty word, a word twice, an escape other than the four, bytes that
  // are not UTF-8; and for a list of no words, or whose counts are all 0.
  ReferenceList(std::string_view bytes, std::string_view name);
  // Reads the file path (Failure when it cannot be read, or as above).
  static std::shared_ptr<const ReferenceList> Load(const std::string& path);

  long long Total() const { return total_; }
  size_t size() const { return words_.size(); }
  // The index in Words() of an escaped word; npos when the list lacks it.
  static constexpr size_t npos = static_cast<size_t>(-1);
  size_t IndexOf(std::string_view escaped_word) const;

  struct Entry {
    std::string word;  // escaped, as in the list
    long long count = 0;
  };
  const std::vector<Entry>& Words() const { return words_; }

 private:
  std::vector<Entry> words_;
  std::unordered_map<std::string_view, size_t> index_;  // into words_, keyed by their text
  long long total_ = 0;
};

}  // namespace keyw
