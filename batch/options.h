// The options of keyw-batch as its command line gives them (batch/command_line.h). They
// stop in this folder: the run and the merge turn them into a plan of sources,
// statistics and outputs, and nothing below sees them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keyw {

inline constexpr std::string_view kDefaultMasks = "*.htm;*html;*.txt";
// Names standard output as an output, and standard input as --files-from.
inline constexpr std::string_view kStandardStream = "-";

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
  // Write only a partial result for `keyw-batch merge` (shards/part_format.h); "-":
  // standard output.
  std::optional<std::string> part;
  std::vector<std::string> parts;  // merge: the parts, in order
  // merge: parts may hold the same page, each counting it (shards that overlap on purpose).
  bool allow_repeats = false;
  // Read the pages from archives (sources/archive_pages.h): the operands, or the files
  // --files-from names. With operands, FOLDER names them all on the report page.
  bool archive = false;
  std::vector<std::string> archives;
  bool masks_given = false;  // --masks was given, so WARC records pass the masks too
  // The words of the corpus outputs (--corpus, the page's charts and corpus table): the
  // design's words (false), or the Unicode words of each page's visible text, folded.
  bool visible_words = false;
  // What each page's visible words are read in (--encoding): "auto", "locale" or an
  // encoding's label.
  std::string encoding{"auto"};
  // With visible words: each page's main text only, without its site's template
  // (--content main; analysis/main_text.h), instead of all of its visible text.
  bool main_content = false;
  // Words left out of the corpus outputs: one a line, UTF-8, "#" comments (--stop-words).
  std::optional<std::string> stop_words;
  bool list = false;
  bool null_separated = false;  // -0: --list and --files-from separate paths by NUL
  bool sort = false;        // analyse in byte order of the paths, not in order of finding
  bool keep_going = false;  // leave out a file that fails instead of stopping
  bool quiet = false;
  // Name each archive record passed over as no page (a request, a revisit, a redirect or
  // an error, the crawler's own records), and their number by kind at the end.
  bool verbose = false;
  unsigned jobs = 0;  // 0: one per hardware thread
};

}  // namespace keyw
