// A run of keyw-batch: searches a folder with the window's masks (or takes the list that
// --files-from names), analyses every found file and writes the keyword report the
// window's batch run writes, and the other outputs the options ask for; or only a part
// for a later merge.
#pragma once

#include <optional>

#include "batch/command_line.h"
#include "batch/messages.h"
#include "batch/stop_words.h"

namespace keyw {

// Runs a parsed command line; returns the exit code. Messages go to err as
// "keyw-batch: <message>".
int RunBatch(const BatchOptions& options, BatchStreams streams);

class Collator;

// The collator of --words visible, whose words are UTF-8 in any locale: the locale's
// collation, made once.
const Collator& VisibleWordsCollator();

// The stop list that --stop-words names, folded; nullopt without the option. Throws
// Failure when it cannot be read or is not a stop list.
std::optional<StopWords> ReadStopWordsOption(const BatchOptions& options);

// The --kwic word as --words visible counts it: turned from the locale's code page into
// UTF-8 and case folded; nullopt when it is not one such word ("x-y" is two), after
// telling so on err.
std::optional<std::string> VisibleKwicWord(std::string_view word, BatchStreams streams);

}  // namespace keyw
