/*
 * Maps each parsed action to an exit status: help and version text go to the output stream, usage
 * hints to the error stream, while a merge or run returns its own status.
 */
#include "batch/batch_main.h"

#include <ostream>

#include "batch/batch_run.h"
#include "batch/merge.h"
#include "batch/run_plan.h"

#ifndef KEYW_VERSION
// Used only when the build defines no version; --version then prints 0.
#define KEYW_VERSION "0"
#endif

namespace keyw {

int BatchMain(const std::vector<std::string_view>& args, BatchStreams streams) {
  const CommandLine line = ParseCommandLine(args);
  switch (line.action) {
    case CommandLine::Action::kHelp:
      streams.out << UsageText();
      // Flushed before the stream is tested, so a buffered write that fails, as on a full disk,
      // returns kBatchFailed.
      streams.out.flush();
      return streams.out ? kBatchDone : kBatchFailed;
    case CommandLine::Action::kVersion:
      streams.out << kProgram << ' ' << KEYW_VERSION << '\n' << kLicenceLines;
      streams.out.flush();
      return streams.out ? kBatchDone : kBatchFailed;
    case CommandLine::Action::kUsageError:
      PrintMessage(streams, line.error);
      streams.err << kUsageLine << "Try 'keyw-batch --help' for more information.\n";
      return kBatchUsage;
    case CommandLine::Action::kMerge:
      return MergeParts(line.options, streams);
    case CommandLine::Action::kRun:
      break;
  }
  return RunBatch(PlanRun(line.options), streams);
}

}  // namespace keyw
