// A part (shards/part_format.h) held whole, for tests and tools that make or take one
// apart: a run writes its part with PartWriter and a merge reads parts in place with
// PartReader, neither holding one whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "corpus/corpus_counter.h"
#include "corpus/page_record.h"
#include "shards/part_format.h"
#include "sources/page_source.h"

namespace keyw {

struct Part : PartHead {
  std::vector<PageRecord> files;
  std::vector<PassedOver> messages;
  std::vector<CorpusWord> corpus;     // by count, then bytes: a merge orders them itself
  std::vector<std::string> postings;  // with visible words: each word's, in corpus order
  std::vector<CorpusWord> phrases;    // as the corpus
  bool operator==(const Part&) const = default;
};

std::string EncodePart(const Part& part);

// Reads a part's bytes; name is how messages name it. Throws Failure as PartReader does.
Part DecodePart(std::string_view bytes, std::string_view name);

}  // namespace keyw
