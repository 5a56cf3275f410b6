// A run of keyw-batch: searches a folder with the window's masks (or takes the list that
// --files-from names), analyses every found file and writes the keyword report the
// window's batch run writes, and the other outputs the options ask for; or only a part
// for a later merge.
#pragma once

#include "batch/command_line.h"
#include "batch/messages.h"

namespace keyw {

// Runs a parsed command line; returns the exit code. Messages go to err as
// "keyw-batch: <message>".
int RunBatch(const BatchOptions& options, BatchStreams streams);

}  // namespace keyw
