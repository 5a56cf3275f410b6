// Keywords against a reference corpus (--reference, --keyness): each word's counts in the
// run's corpus and in a reference word list, its log-likelihood and its Log Ratio, and
// the order the keyness list and the report page's keyword table share.
//
// With a the word's count in the corpus, b in the reference, c and d the two totals,
// E1 = c(a+b)/(c+d) and E2 = d(a+b)/(c+d):
//   G2 = 2 (a ln(a/E1) + b ln(b/E2)), a term whose count is 0 is 0 (x ln x -> 0);
//   Log Ratio = log2((a'/c) / (b'/d)), where a zero count is taken as 0.5 (a' = 0.5 for
//   a = 0, b' likewise), so that a word of one side only has a finite ratio;
//   use: "over" when a/c > b/d, "under" when less, "equal" when the same.
// G2 is never negative; with equal relative frequencies it is 0 and so is Log Ratio.
//   (10, 10, 100, 100) -> G2 0, ratio 0, equal;  (5, 0, 100, 100) -> G2 6.931, ratio 3.322
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "corpus/corpus_counter.h"
#include "corpus/reference_list.h"
#include "corpus/stop_words.h"

namespace keyw {

class CodePage;

enum class KeyUse { kUnder = -1, kEqual = 0, kOver = 1 };

struct KeynessScore {
  double g2 = 0;
  double log_ratio = 0;
  KeyUse use = KeyUse::kEqual;
};

// a, b: the word's counts in the corpus and the reference; c, d: their totals (words
// counted). A total of 0 gives a score of 0 for that side's words.
KeynessScore ScoreKeyness(long long a, long long b, long long c, long long d);

// One row of the keyness list.
struct KeynessRow {
  std::string word;            // as a TSV field: UTF-8, escaped
  std::string_view corpus_word;  // the corpus's word as counted; empty for one of the reference only
  long long count = 0;
  long long reference_count = 0;
  KeynessScore score;
};

struct KeynessList {
  long long total = 0;            // words counted in the corpus
  long long reference_total = 0;  // in the reference
  std::vector<KeynessRow> rows;
};

// Every word of the corpus or the reference, ordered by G2 descending; rows that tie go
// over before equal before under, then by count in the corpus descending, by count in the
// reference descending, then by the word's bytes, so that no two rows tie. code_page: the
// corpus words'. The words of stop (UTF-8, folded), which the corpus has left out, are
// left out of the reference and its total too: else each would stand as an under-used
// keyword.
KeynessList MakeKeynessList(const OrderedCorpus& corpus, const ReferenceList& reference, const CodePage& code_page,
                            const StopWords* stop = nullptr);

// The first n over-used words of the corpus, in that order, without a row for every word
// (the report page's keywords).
KeynessList TopOverUsedWords(const OrderedCorpus& corpus, const ReferenceList& reference, const CodePage& code_page,
                             size_t n, const StopWords* stop = nullptr);

}  // namespace keyw
