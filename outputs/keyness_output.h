// The keyness list as tab-separated text (--keyness): every word of the corpus or the
// reference with its counts, per-million figures, log-likelihood and Log Ratio, ordered
// by log-likelihood (corpus/keyness.h).
#pragma once

#include <string>

#include "corpus/keyness.h"
#include "corpus/reference_list.h"

namespace keyw {

// "word\tcount\tper_million\treference_count\treference_per_million\tlog_likelihood\t
// log_ratio\tuse", a line per row, then the totals on a line whose word is empty:
// "\t<total>\t1000000.00\t<reference total>\t1000000.00\t\t\t". Per million with two
// decimals, G2 and Log Ratio with three.
std::string KeynessTsv(const KeynessList& list);

}  // namespace keyw
