// The phrase list as tab-separated text (--phrases): every phrase seen at least
// --min-count times, with its count over all files and the number of files it occurs
// in, in corpus order.
#pragma once

#include <string>

#include "corpus/corpus_counter.h"

namespace keyw {

class CodePage;

// "phrase\tcount\tfiles", then one line per phrase of at least min_count occurrences,
// in the order given (corpus order).
std::string PhrasesTsv(const OrderedCorpus& phrases, long long min_count, const CodePage& code_page);

}  // namespace keyw
