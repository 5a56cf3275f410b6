// The whole command keyw-batch: its command line parsed, then the help, the version, a
// usage error, a merge or a run. The process entry point only calls BatchMain, so tests
// run the command in-process with their own streams.
#pragma once

#include <string_view>
#include <vector>

#include "batch/command_line.h"
#include "batch/messages.h"
#include "batch/usage.h"

namespace keyw {

int BatchMain(const std::vector<std::string_view>& args, BatchStreams streams);

}  // namespace keyw
