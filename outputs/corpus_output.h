// The corpus word list as tab-separated text (--corpus): every word with its count over
// all files and the number of files it occurs in, in corpus order; with --words visible
// also its count per million words and its dispersion over the files.
#pragma once

#include <string>
#include <vector>

#include "corpus/corpus_counter.h"

namespace keyw {

class CodePage;

// "word\tcount\tfiles", then one line per word in the order given.
std::string CorpusTsv(const OrderedCorpus& words, const CodePage& code_page);
std::string CorpusTsv(const std::vector<CorpusWord>& words, const CodePage& code_page);

// The corpus list of --words visible (UTF-8 words): "word\tcount\tfiles\tper_million\t
// dispersion", each word's count per million of corpus_words with two decimals and its
// dispersion (dispersions[i], the i-th word's) with four.
//   {"the" 3 2}, corpus 40, dispersion 0.125 -> "the\t3\t2\t75000.00\t0.1250"
std::string VisibleCorpusTsv(const OrderedCorpus& words, const std::vector<double>& dispersions,
                             long long corpus_words);

}  // namespace keyw
