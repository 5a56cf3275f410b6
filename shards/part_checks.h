// What parts must agree on to be merged into the outputs of one run: each check a row of
// one table (shards/part_checks.cpp), each refusal a Failure that names the parts and
// what differs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shards/part_format.h"

namespace keyw {

class PartReader;

// A part as a merge names it.
struct NamedPart {
  const PartHead* head;
  std::string_view name;
  const PartReader* reader = nullptr;  // its pages, for CheckPagesOnce
};

// Refuses part when it was made otherwise than first in what every output depends on:
// the code page, the words (--words design or visible), the collation locale.
void CheckSameRun(const NamedPart& first, const NamedPart& part);

// What a merge asks of its parts' statistics: their phrases (of ngrams words, 0: as
// they hold them) and the places of their concordance (of kwic, as counted; nullopt: as
// they hold them).
struct StatisticsAsked {
  bool phrases = false;
  int ngrams = 0;
  bool concordance = false;
  std::optional<std::string> kwic;
};

// Refuses the first part whose visible words (PartHead::corpus_words), added to those of
// the parts before, would pass the largest count.
void CheckWordTotals(const std::vector<NamedPart>& parts);

// Refuses a page that two parts both hold (by its path, as the outputs name it), naming
// both parts: the same part given twice, or shards that overlap, would count its words
// twice. A part that holds a page twice is no repeat of parts: its run counted it twice
// too (a WARC may hold two captures of one URI). Holds a hash of each page meanwhile.
void CheckPagesOnce(const std::vector<NamedPart>& parts);

// Refuses the first part (in order) that holds no statistic asked for, holds it of
// another length or word than asked, or of another than the first part.
void CheckStatistics(const std::vector<NamedPart>& parts, const StatisticsAsked& asked);

}  // namespace keyw
