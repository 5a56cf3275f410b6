// The concordance (--kwic WORD, --concordance FILE): every place of one word in the
// analysed files, with the text around it, as tab-separated lines in the order of the
// files and then of the places.
//
// The words come through the same seam as the phrases (corpus/phrases.h): a sink
// (corpus/text_word_sink.h) that hears the page's bytes, then its words in text order.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corpus/text_word_sink.h"

namespace keyw {

class CodePage;

inline constexpr size_t kConcordanceContextChars = 50;

inline constexpr std::string_view kConcordanceHeader = "path\tposition\tleft\tword\tright\n";

// Finds the places of one word in a page. A place is the word's byte offset in the text
// the words come from (from 0): the page itself for the design's words, the page's
// visible text for the visible ones; a word that overlapping fragments count several
// times has one place. The line shows the word as the text has it.
class ConcordanceCollector final : public TextWordSink {
 public:
  // The lines name path, which is in path_code_page; the text is read in text_code_page.
  // All outlive the collector.
  ConcordanceCollector(std::string_view word, std::string_view path, const CodePage& path_code_page,
                       const CodePage& text_code_page)
      : word_(word), path_(path), path_code_page_(path_code_page), code_page_(text_code_page) {}
  // The same, for a page read in the code page its path is in.
  ConcordanceCollector(std::string_view word, std::string_view path, const CodePage& code_page)
      : ConcordanceCollector(word, path, code_page, code_page) {}

  void BeginText(std::string_view bytes) override { text_ = bytes; }
  void AddWord(std::string_view word) override { AddWords(word, 1); }
  void AddWords(std::string_view word, uint64_t times) override;
  void AddWordAt(std::string_view word, size_t begin, size_t end) override {
    if (word == word_) AddPlace(begin, end - begin);
  }

  // Keeps the lines of the first `lines` places only (by place), counting the others:
  // what a concordance of at most that many lines can write of the page, so that a page
  // of a million places does not hold a million lines.
  void KeepAtMost(long long lines) { max_lines_ = static_cast<size_t>(lines); }

  // The page's lines "path\tposition\tleft\tword\tright": 50 characters of the page on
  // each side (fewer at its ends), each line break (CR LF, CR, LF) shown as one blank,
  // fields as in the corpus list. Places in order.
  // Each line is made as its place is found, while the page's bytes are there.
  std::string Rows();
  // The places found beyond the lines kept (KeepAtMost).
  long long PlacesNotKept() const { return places_ - static_cast<long long>(lines_.size()); }

 private:
  void AddPlace(size_t place, size_t length);
  // The line of the place.
  std::string Line(size_t place, size_t length) const;

  std::string word_;
  std::string_view path_;
  const CodePage& path_code_page_;
  const CodePage& code_page_;
  std::string_view text_;
  size_t cursor_ = 0;  // where the last word found ends
  // By place; with max_lines_, a heap whose front is the last place kept.
  std::vector<std::pair<size_t, std::string>> lines_;
  std::optional<size_t> max_lines_;
  std::vector<bool> seen_;  // with max_lines_: the places found, by byte
  long long places_ = 0;    // with max_lines_: the distinct places found
};

// The text around a place, as it is shown: line breaks (CR LF, CR, LF) as one blank each.
std::string ContextText(std::string_view text);

}  // namespace keyw
