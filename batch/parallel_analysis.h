// The analysis of a run's files on several threads: every file analysed, with what the
// outputs or a part keep of it, and handed to the outputs in list order as soon as every
// file before it is done.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "batch/command_line.h"
#include "batch/corpus.h"
#include "batch/outputs.h"
#include "batch/progress_line.h"

namespace keyw {

// What the outputs and a part need of one file, kept so that files analysed out of
// order can be written in order of finding.
struct FileResult {
  std::string report_line;
  std::string frequent_words_added;
  std::string json;  // the file's JSON object, with --json only
  std::string tsv;   // the file's keyword rows, with --tsv only
  long long word_count = 0;
  long long distinct_words = 0;  // with --corpus or --html only
  std::string concordance;  // the file's concordance lines, with --kwic only
  std::string failure;
  bool failed = false;
  std::string left_out;  // why the page gave no words although it was found
};

// What the run writes besides the report, and so what each file's analysis must keep.
struct Wanted {
  bool json = false;
  bool tsv = false;
  bool word_counts = false;  // for the corpus list, the keyness list and the report page
  bool keep_going = false;
  int ngrams = 0;  // the words of each phrase; 0: no phrases
  std::optional<std::string> kwic;  // the word whose places the concordance wants

  // A part holds everything that any output of the merge may need.
  explicit Wanted(const BatchOptions& options)
      : json(options.json.has_value() || options.part.has_value()),
        tsv(options.tsv.has_value() || options.part.has_value()),
        word_counts(options.corpus.has_value() || options.html.has_value() || options.keyness.has_value() ||
                    options.part.has_value()),
        keep_going(options.keep_going),
        ngrams(options.phrases.has_value() || options.part.has_value() ? options.ngrams : 0),
        kwic(options.concordance.has_value() || options.part.has_value() ? options.kwic : std::nullopt) {}
};

// Analyses files[i] for every i on `jobs` threads. Results keep the order of files;
// after a failure no file behind it is started (unless wanted.keep_going), so the first
// failing file in order is found exactly as one thread would find it. The words of every
// file that did not fail are added to corpus. With outputs, each file's result is
// applied to them in order as soon as every file before it is done: the first failing
// file ends that (with keep_going, a failed file is passed over). With wanted.ngrams,
// the phrases of those files are added to phrases.
std::vector<FileResult> AnalyseAll(const std::vector<std::string>& files, unsigned jobs, const Wanted& wanted,
                                   CorpusCounter& corpus, ProgressLine& progress, BatchOutputs* outputs,
                                   CorpusCounter* phrases = nullptr);

}  // namespace keyw
