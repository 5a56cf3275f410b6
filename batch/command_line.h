// The command line of keyw-batch: its options read into BatchOptions and checked, and
// what the options name as outputs, through one table of the options
// (batch/command_line.cpp) that says which option writes which output.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "batch/file_identity.h"
#include "batch/messages.h"
#include "batch/options.h"
#include "outputs/output_set.h"

namespace keyw {

struct CommandLine {
  enum class Action { kRun, kMerge, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  BatchOptions options;
  std::string error;  // for kUsageError: what was wrong, without the program name
};

// Parses the arguments after the program name. A first argument "merge" starts the
// merge of parts: `merge [--output FILE] [--json FILE] [--corpus FILE] [--tsv FILE]
// [--html FILE] [--allow-repeats] [--quiet] PART...` (a folder named "merge" is
// searched as "./merge"; "merge" after an option, with operands after it, is refused as
// the command out of its place).
// Options are read by getopt_long, left to right: they may stand before and after FOLDER,
// as "--masks TEXT" or "--masks=TEXT", a long name may be cut to any unambiguous
// beginning ("--out"), and "--" ends the options. --help and --version win over
// everything after them being checked. Not for two threads at once with other users of
// getopt's globals; calls of this function are serialised among themselves.
CommandLine ParseCommandLine(const std::vector<std::string_view>& args);

// The outputs the options name, each with its file: with --part only the part, else the
// report (at ReportFilePath() without --output) and the others given.
std::vector<OutputPlan::Target> OutputTargets(const BatchOptions& options);

// The outputs the options name and what they are made with; the run or the merge names
// the folder and masks, and what a part says of its run.
OutputPlan PlanOutputs(const BatchOptions& options);

// The files the options name as outputs (as OutputTargets) and as inputs that an output
// must not be written over (the --files-from list, the stop list, the reference, the
// archives given as operands, the parts), each with its role as messages name it, for
// FilesApart. The archives a --files-from list names are known once it is read
// (ArchiveInput).
std::vector<NamedFile> OutputFiles(const BatchOptions& options);
std::vector<NamedFile> InputFiles(const BatchOptions& options);

// An archive as an input for FilesApart: "the archive "x"".
NamedFile ArchiveInput(const std::string& archive);

}  // namespace keyw
