// The concordance (--kwic WORD, --concordance FILE): every place of one word in the
// analysed files, with the text around it, as tab-separated lines in the order of the
// files and then of the places.
//
// The words come through the same seam as the phrases (corpus/phrases.h): a sink
// (corpus/text_word_sink.h) that hears the page's bytes, then its words in text order.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corpus/text_word_sink.h"
#include "platform/spill_file.h"

namespace keyw {

class CodePage;

inline constexpr size_t kConcordanceContextChars = 50;

inline constexpr std::string_view kConcordanceHeader = "path\tposition\tleft\tword\tright\n";

// A page's concordance lines: in memory, or, when they grew large, in a file of their own.
struct ConcordanceRows {
  std::string text;
  std::shared_ptr<const SpillFile> file;  // when set, the lines are here and text is empty
};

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
  // Each line is made as its place is found, while the page's bytes are there. Without
  // KeepAtMost, lines beyond a few megabytes go to a file rather than to memory (a page
  // of one word has a line of some 150 bytes for every few bytes of the page), in runs
  // that the end puts in order.
  ConcordanceRows Rows();
  // The places found beyond the lines kept (KeepAtMost).
  long long PlacesNotKept() const { return places_ - static_cast<long long>(lines_.size()); }

  // The bytes of lines held in memory before they go to a file.
  static constexpr size_t kRunBytes = size_t{8} << 20;

 private:
  // A line held in memory, without KeepAtMost: its bytes in held_text_.
  struct HeldLine {
    size_t place;
    size_t at;
    size_t size;
  };

  void AddPlace(size_t place, size_t length);
  // Appends the line of the place to out.
  void AppendLine(std::string& out, size_t place, size_t length) const;
  // Writes the held lines to the file, in order of place, as one run.
  void SpillRun();
  // The runs merged in order of place, each place once, into a file of lines.
  std::shared_ptr<const SpillFile> MergeRuns();

  std::string word_;
  std::string_view path_;
  const CodePage& path_code_page_;
  const CodePage& code_page_;
  std::string_view text_;
  size_t cursor_ = 0;  // where the last word found ends
  // With max_lines_: a heap whose front is the last place kept.
  std::vector<std::pair<size_t, std::string>> lines_;
  // Without: the lines found since the last run went to spill_, in the order found.
  std::string held_text_;
  std::vector<HeldLine> held_;
  std::unique_ptr<SpillFile> spill_;  // runs of lines: place, size, bytes each
  std::vector<std::pair<uint64_t, uint64_t>> runs_;  // each run's bytes in spill_
  std::optional<size_t> max_lines_;
  std::vector<bool> seen_;  // with max_lines_: the places found, by byte
  long long places_ = 0;    // with max_lines_: the distinct places found
};

// The text around a place, as it is shown: line breaks (CR LF, CR, LF) as one blank each.
std::string ContextText(std::string_view text);

}  // namespace keyw
