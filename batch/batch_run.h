// A run of keyw-batch: takes the pages its plan names (a folder searched with the window's
// masks, the files of a list, or the pages of archives), analyses every one and writes
// the keyword report that the window's batch run writes, and the other outputs the plan
// asks for, or only a part for a later merge; or, with --list, only lists the files found.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "batch/messages.h"
#include "batch/run_plan.h"
#include "corpus/stop_words.h"

namespace keyw {

// Runs a plan; returns the exit code. Messages go to err as "keyw-batch: <message>".
int RunBatch(RunPlan plan, BatchStreams streams);

// The stop list of a file, folded as the visible words are; nullopt for none. Throws
// Failure when it cannot be read or is not a stop list.
std::optional<StopWords> ReadStopWordsOf(const std::optional<std::string>& file);

// The --kwic word as --words visible counts it (AsOneVisibleWord); nullopt when it is
// not one such word, after telling so on err.
std::optional<std::string> VisibleKwicWord(std::string_view word, BatchStreams streams);

}  // namespace keyw
