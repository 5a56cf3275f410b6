// The headless batch command: searches a folder with the window's masks, analyses every
// found file and writes the keyword report the window's batch run writes, optionally a
// JSON account of every file, the corpus word list, the keyword rows as tab-separated
// text and a report page too. Everything but the process entry point lives here,
// so tests run the command in-process with their own streams.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keyw {

inline constexpr std::string_view kDefaultMasks = "*.htm;*html;*.txt";
// Stands for standard output in --output, --json, --corpus, --tsv and --html.
inline constexpr std::string_view kStandardOutput = "-";

enum BatchExitCode : int {
  kBatchDone = 0,
  kBatchFailed = 1,  // a file, the search or an output failed; no report was written
  kBatchUsage = 2,   // bad command line, or FOLDER names no folder
  // Done, but input was left out: a folder that could not be listed or entered, a
  // found page that was gone, could not be looked up or was no longer a regular file
  // when it was analysed, or (with --keep-going) a file that could not be opened, read
  // or scanned. Each is named on standard error with the reason; the report is what
  // the window writes for the same tree, less the files --keep-going left out.
  kBatchInputLeftOut = 3,
};

struct BatchOptions {
  std::string folder;
  std::string masks{kDefaultMasks};
  std::optional<std::string> output;  // nullopt: ReportFilePath(); "-": standard output
  std::optional<std::string> json;    // nullopt: none; "-": standard output
  std::optional<std::string> corpus;  // the corpus word list as TSV; as json
  std::optional<std::string> tsv;     // every file's keyword rows as TSV; as json
  std::optional<std::string> html;    // the report page; as json
  // Analyse exactly the paths this file names, in its order, instead of searching
  // FOLDER ("-": standard input). FOLDER and --masks then only name the run on the
  // report page.
  std::optional<std::string> files_from;
  // Write only a partial result for `keyw-batch merge` (batch/part_file.h); "-":
  // standard output.
  std::optional<std::string> part;
  std::vector<std::string> parts;  // merge: the parts, in order
  bool list = false;
  bool null_separated = false;  // -0: --list and --files-from separate paths by NUL
  bool sort = false;        // analyse in byte order of the paths, not in order of finding
  bool keep_going = false;  // leave out a file that fails instead of stopping
  bool quiet = false;
  unsigned jobs = 0;  // 0: one per hardware thread
};

struct CommandLine {
  enum class Action { kRun, kMerge, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  BatchOptions options;
  std::string error;  // for kUsageError: what was wrong, without the program name
};

// Parses the arguments after the program name. A first argument "merge" starts the
// merge of parts: `merge [--output FILE] [--json FILE] [--corpus FILE] [--tsv FILE]
// [--html FILE] [--quiet] PART...` (a folder named "merge" is searched as "./merge"). Options may stand before and after
// FOLDER, as "--masks TEXT" or "--masks=TEXT"; "--" ends the options. --help and
// --version win over everything after them being checked.
CommandLine ParseCommandLine(const std::vector<std::string_view>& args);

// Usage text for --help.
std::string UsageText();

// Where the command writes. err_is_terminal turns the progress line on (unless quiet).
struct BatchStreams {
  std::ostream& out;
  std::ostream& err;
  bool err_is_terminal = false;
  std::istream* in = nullptr;  // for --files-from -; none: standard input is refused
};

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

// The whole command: parse, then help, version, usage error or run.
int BatchMain(const std::vector<std::string_view>& args, BatchStreams streams);

}  // namespace keyw
