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

// Merges options.parts, in order, into the outputs that one run over all their files
// in that order writes, byte for byte; the report page names the folder and masks of
// the first part. Every part is read and checked before anything is written: a part
// that is damaged, truncated, of another format version, or of another code page or
// collation locale than the others or than this process is refused (exit 1). The
// messages the parts recorded about input passed over are repeated, and the exit code
// is the one run's.
int MergeParts(const BatchOptions& options, BatchStreams streams);

}  // namespace keyw
