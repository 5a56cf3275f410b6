// The outputs, one file each, as the output set makes them (outputs/output_set.cpp).
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "corpus/reference_list.h"
#include "outputs/output.h"
#include "shards/part_format.h"

namespace keyw {

std::unique_ptr<Output> MakeReportOutput(std::string target, std::ostream& out);  // the keyword report
std::unique_ptr<Output> MakeJsonOutput(std::string target, std::ostream& out);    // --json
std::unique_ptr<Output> MakeRowsOutput(std::string target, std::ostream& out);    // --tsv
std::unique_ptr<Output> MakeCorpusOutput(std::string target, std::ostream& out);  // --corpus
// --keyness: the corpus against the reference list.
std::unique_ptr<Output> MakeKeynessOutput(std::string target, std::ostream& out,
                                          std::shared_ptr<const ReferenceList> reference);
// --concordance: at most max_lines places (nullopt: all).
std::unique_ptr<Output> MakeConcordanceOutput(std::string target, std::ostream& out,
                                              std::optional<long long> max_lines);
// --phrases: the phrases seen at least min_count times.
std::unique_ptr<Output> MakePhrasesOutput(std::string target, std::ostream& out, long long min_count);
// --html; the page names the run's folder and masks, and with a reference list (or null)
// shows the top keywords against it.
std::unique_ptr<Output> MakePageOutput(std::string target, std::ostream& out, std::string folder, std::string masks,
                                       std::shared_ptr<const ReferenceList> reference);
// --part: everything the other outputs need, for a merge; head says what the part says
// of the run.
std::unique_ptr<Output> MakePartOutput(std::string target, std::ostream& out, PartHead head);

}  // namespace keyw
