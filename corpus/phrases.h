// Phrases (--ngrams N, --phrases FILE): the sequences of N words that lie inside one
// stretch of text, counted over all files like the corpus words.
//
// Where the words come from is one seam: a sink (corpus/text_word_sink.h) that hears
// each word in text order, with how often the page holds it there, and EndFragment where
// a stretch ends. The design words come from the analysis itself
// (AnalysisOptions::fragment_words), a fragment being a stretch; another word source
// feeds the same sink with its own stretches (sentences), and the counting below does
// not change.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corpus/text_word_sink.h"
#include "corpus/corpus_counter.h"

namespace keyw {

inline constexpr int kMinNgramWords = 2;
inline constexpr int kMaxNgramWords = 5;

// The phrases of one file: words joined by one blank (no counted word holds a blank).
// A phrase is counted as often as its first word is held at its place, since a stretch
// holds the words after its first word at least as often.
//   n 2, "a b c" EndFragment "d e" -> "a b" 1, "b c" 1, "d e" 1   (never "c d")
class PhraseCounter final : public TextWordSink {
 public:
  explicit PhraseCounter(int words) : window_(static_cast<size_t>(words)) {}

  void AddWord(std::string_view word) override { AddWords(word, 1); }
  void AddWords(std::string_view word, uint64_t times) override;
  void EndFragment() override { held_ = 0; }

  // The file's distinct phrases with their counts (and no files yet), in the counter's
  // buffer: a phrase costs its bytes and an entry, not a string and a node of a map.
  CorpusCounter& Counts() { return counts_; }

 private:
  // The stretch's last words, a ring whose strings keep their room from word to word:
  // the word i places back lies at (next_ + size - 1 - i) % size.
  struct Held {
    std::string word;
    uint64_t times = 0;
  };
  std::vector<Held> window_;
  size_t next_ = 0;  // where the next word goes
  size_t held_ = 0;  // words of the stretch in the ring, at most its size
  CorpusCounter counts_;
  std::string phrase_;
};

}  // namespace keyw
