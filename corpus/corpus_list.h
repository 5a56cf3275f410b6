// The corpus words as the corpus outputs (the corpus list, the report page) show them:
// in corpus order, with the columns of --words visible and the stop list's totals.
#pragma once

#include <cstddef>
#include <vector>

#include "corpus/corpus_counter.h"
#include "corpus/stop_words.h"

namespace keyw {

class CodePage;

// A count per million words of a corpus of total words; 0 for an empty corpus.
inline double PerMillion(long long count, long long total) {
  return total == 0 ? 0 : static_cast<double>(count) * 1e6 / static_cast<double>(total);
}

// The corpus words as the corpus outputs show them.
struct CorpusList {
  OrderedCorpus words;  // in corpus order, the stop words left out
  const CodePage* code_page = nullptr;  // the words': the locale's, or UTF-8 for visible words
  bool visible = false;  // --words visible: with per_million and dispersion
  // With visible: each word's dispersion, in the order of words, and the corpus size
  // they and per_million are worked out from.
  std::vector<double> dispersion;
  long long corpus_words = 0;
  // The stop list (nullptr: none), and its words found in the corpus and their occurrences.
  const StopWords* stop_words = nullptr;
  size_t stop_words_found = 0;
  long long stop_words_left_out = 0;

  // A word's count per million words of the corpus.
  double PerMillion(long long count) const { return keyw::PerMillion(count, corpus_words); }
};

}  // namespace keyw
