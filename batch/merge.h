// keyw-batch merge: puts parts (shards/part_format.h), made by runs over shares of the
// pages, back together into the outputs of one run over all of them.
#pragma once

#include "batch/messages.h"
#include "batch/options.h"

namespace keyw {

// Merges options.parts, in order, into the outputs that one run over all their pages
// in that order writes, byte for byte; the report page names the folder and masks of
// the first part. Every part is read and checked before anything is written: a part
// that is damaged, truncated, of another format version, or of another code page or
// collation locale than the others or than this process is refused (exit 1). The
// messages the parts recorded about input passed over are repeated, and the exit code
// is the one run's.
int MergeParts(const BatchOptions& options, BatchStreams streams);

}  // namespace keyw
