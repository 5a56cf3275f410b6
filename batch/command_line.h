// The command line of keyw-batch: its options, their parsing and checks, the usage text,
// and BatchMain, the whole command, which hands a parsed line to the run or the merge.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/messages.h"

namespace keyw {

inline constexpr std::string_view kDefaultMasks = "*.htm;*html;*.txt";
// Stands for standard output in --output, --json, --corpus, --tsv and --html.
inline constexpr std::string_view kStandardOutput = "-";
inline constexpr long long kDefaultMinCount = 2;

struct BatchOptions {
  std::string folder;
  std::string masks{kDefaultMasks};
  std::optional<std::string> output;  // nullopt: ReportFilePath(); "-": standard output
  std::optional<std::string> json;    // nullopt: none; "-": standard output
  std::optional<std::string> corpus;  // the corpus word list as TSV; as json
  std::optional<std::string> tsv;     // every file's keyword rows as TSV; as json
  std::optional<std::string> html;    // the report page; as json
  // A word list in the --corpus format to compare the corpus with, for --keyness and the
  // report page's keywords; keyness: the keyness list as TSV, as json.
  std::optional<std::string> reference;
  std::optional<std::string> keyness;
  // Phrases: the sequences of `ngrams` words (0: none) inside one fragment, counted over
  // all files; phrases: their list as TSV (as json), of those seen at least min_count times.
  int ngrams = 0;
  std::optional<std::string> phrases;
  std::optional<long long> min_count;  // nullopt: kDefaultMinCount
  // The concordance: every place of the word kwic, as TSV (as json), at most kwic_max lines.
  std::optional<std::string> kwic;
  std::optional<std::string> concordance;
  std::optional<long long> kwic_max;
  // Analyse exactly the paths this file names, in its order, instead of searching
  // FOLDER ("-": standard input). FOLDER and --masks then only name the run on the
  // report page.
  std::optional<std::string> files_from;
  // Write only a partial result for `keyw-batch merge` (batch/part_file.h); "-":
  // standard output.
  std::optional<std::string> part;
  std::vector<std::string> parts;  // merge: the parts, in order
  // Read the pages from archives (batch/archive_pages.h): the operands, or the files
  // --files-from names. With operands, FOLDER names them all on the report page.
  bool archive = false;
  std::vector<std::string> archives;
  bool masks_given = false;  // --masks was given, so WARC records pass the masks too
  // The words of the corpus outputs (--corpus, the page's charts and corpus table): the
  // design's words (false), or the Unicode words of each page's visible text, folded.
  bool visible_words = false;
  // Words left out of the corpus outputs: one a line, UTF-8, "#" comments (--stop-words).
  std::optional<std::string> stop_words;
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
// [--html FILE] [--quiet] PART...` (a folder named "merge" is searched as "./merge").
// Options are read by getopt_long, left to right: they may stand before and after FOLDER,
// as "--masks TEXT" or "--masks=TEXT", a long name may be cut to any unambiguous
// beginning ("--out"), and "--" ends the options. --help and --version win over
// everything after them being checked. Not for two threads at once with other users of
// getopt's globals; calls of this function are serialised among themselves.
CommandLine ParseCommandLine(const std::vector<std::string_view>& args);

// Usage text for --help.
std::string UsageText();

// Refuses two outputs that name one file, and an output that names an input (a part, the
// --files-from list): the one would be written over the other. Files are compared as
// they are on disk (device and inode, through links and other spellings), and a file
// not there yet by the path it would be made at, links followed. The report counts with
// its default place when --output is not given; with --part only the part is written.
// Prints the message and returns false when it refuses; nothing has been read then.
bool OutputsDistinct(const BatchOptions& options, const BatchStreams& streams);

// The whole command: parse, then help, version, usage error, the merge or the run. The
// process entry point only calls this, so tests run the command in-process with their
// own streams.
int BatchMain(const std::vector<std::string_view>& args, BatchStreams streams);

}  // namespace keyw
