// The analysis of a run's pages on several threads: every page analysed, with what the
// outputs or a part keep of it, and handed to the outputs in order as soon as every page
// before it is done. The pages come from a source: the files of a list, read from disk,
// or the entries of archives (batch/archive_pages.h).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "analysis/page_admission.h"
#include "batch/command_line.h"
#include "batch/corpus.h"
#include "batch/outputs.h"
#include "batch/part_file.h"
#include "batch/progress_line.h"
#include "platform/paths.h"
#include "batch/visible_corpus.h"

namespace keyw {

// What the outputs and a part need of one file, kept so that files analysed out of
// order can be written in order of finding.
struct FileResult {
  std::string path;  // as the outputs name it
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
  // No page at all: an archive or an archive's entry that could not be read, told with
  // this message and left out of every output.
  std::optional<PartMessage> lost;
};

// What the run writes besides the report, and so what each file's analysis must keep.
struct Wanted {
  bool json = false;
  bool tsv = false;
  bool word_counts = false;  // for the corpus list, the keyness list and the report page
  bool visible_words = false;  // the corpus of --words visible instead of the design's words
  bool keep_going = false;
  int ngrams = 0;  // the words of each phrase; 0: no phrases
  std::optional<std::string> kwic;  // the word whose places the concordance wants

  // A part holds everything that any output of the merge may need.
  explicit Wanted(const BatchOptions& options)
      : json(options.json.has_value() || options.part.has_value()),
        tsv(options.tsv.has_value() || options.part.has_value()),
        word_counts(options.corpus.has_value() || options.html.has_value() || options.keyness.has_value() ||
                    options.part.has_value()),
        visible_words(options.visible_words),
        keep_going(options.keep_going),
        ngrams(options.phrases.has_value() || options.part.has_value() ? options.ngrams : 0),
        kwic(options.concordance.has_value() || options.part.has_value() ? options.kwic : std::nullopt) {}
};

// A page as a source hands it to an analysing thread, with its room admitted.
struct SourcePage {
  size_t index = 0;
  std::string path;                  // as the outputs name it
  std::optional<std::string> bytes;  // read already (an archive's entry); none: path is read
  PathStatus looked_up;              // for a file to read: what LookUpPath found
  uint64_t room = 0;                 // for PageAdmission::Leave
  std::optional<PartMessage> lost;   // no page: see FileResult::lost
  std::string failure;               // the page fails as a file that cannot be read
};

// Where a run's pages come from, in order.
class PageSource {
 public:
  virtual ~PageSource() = default;
  // The number of pages, when it is known before they are taken.
  virtual std::optional<size_t> Total() const = 0;
  // The next page in order (indexes 0, 1, ...) into *page, let in through admission;
  // false after the last. Called from every analysing thread. Pages behind index
  // `stop_after` need not be read: a page before them failed.
  virtual bool Next(PageAdmission& admission, size_t stop_after, SourcePage* page) = 0;
};

// The files of a list, each read from disk by the thread that analyses it.
class FileListSource final : public PageSource {
 public:
  explicit FileListSource(std::vector<std::string> files) : files_(std::move(files)) {}
  std::optional<size_t> Total() const override { return files_.size(); }
  bool Next(PageAdmission& admission, size_t stop_after, SourcePage* page) override;

 private:
  std::vector<std::string> files_;
  std::atomic<size_t> next_{0};
};

// Analyses every page of pages on `jobs` threads. Results keep the order of the pages;
// after a failure no page behind it is started (unless wanted.keep_going), so the first
// failing page in order is found exactly as one thread would find it. The words of every
// page that did not fail are added to corpus; with wanted.visible_words, the words of
// its visible text (read from the same bytes) to visible instead. With outputs, each
// page's result is applied to them in order as soon as every page before it is done:
// the first failing page ends that (with keep_going, a failed page is passed over); a
// lost page is always passed over. With wanted.ngrams, the phrases of those pages (of
// the design's words) are added to phrases, and with wanted.kwic each keeps its
// concordance lines.
std::vector<FileResult> AnalyseAll(PageSource& pages, unsigned jobs, const Wanted& wanted, CorpusCounter& corpus,
                                   VisibleCorpus& visible, ProgressLine& progress, BatchOutputs* outputs,
                                   CorpusCounter* phrases = nullptr);

}  // namespace keyw
