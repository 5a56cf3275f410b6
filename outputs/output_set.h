// The outputs of a run or a merge, made from a plan: the keyword report, and what else
// the plan names (the JSON account, the keyword rows, the concordance, the corpus list,
// the keyness list, the phrases, the report page, or only a part). A run and a merge feed
// the set alike: every page of the report in list order, the corpus words and phrases
// once all are counted, then the end.
//
// An output is a file of this folder (outputs/*_output.cpp), a kind below, and one line
// of the table in output_set.cpp (beside its maker's declaration), which says what it is
// made with, whether it is written as the pages come, and what it needs of each page and
// of the counts.
#pragma once

#include <cstddef>
#include <exception>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corpus/corpus_counter.h"
#include "corpus/corpus_list.h"
#include "corpus/page_collection.h"
#include "corpus/stop_words.h"
#include "outputs/output.h"
#include "shards/part_format.h"

namespace keyw {

class Collator;
class VisibleCorpus;

enum class OutputKind {
  kReport,       // the keyword report
  kJson,         // --json: every page's word tables
  kRows,         // --tsv: every page's keyword rows
  kConcordance,  // --concordance: the places of the --kwic word
  kCorpus,       // --corpus: the corpus word list
  kKeyness,      // --keyness: the corpus against the reference list
  kPhrases,      // --phrases: the phrases of --ngrams words
  kPage,         // --html: the report page
  kPart,         // --part: only a partial result for a merge
};

inline constexpr long long kDefaultMinCount = 2;

// What an output needs besides the pages' report lines.
struct OutputNeeds {
  bool page_json = false;     // each page's object in the JSON account
  bool page_rows = false;     // each page's keyword rows
  bool corpus_words = false;  // the corpus words (and each page's distinct words)
  bool phrases = false;       // the phrases
  bool places = false;        // each page's places of the --kwic word
};

struct OutputPlan {
  struct Target {
    OutputKind kind;
    std::string file;  // "-": standard output
  };
  std::vector<Target> targets;  // a kind at most once
  std::string folder;  // names the run on the report page and in a part
  std::string masks;
  std::optional<std::string> reference;  // the reference list, for --keyness and the page
  long long min_count = kDefaultMinCount;  // --phrases
  std::optional<long long> kwic_max;       // --concordance: at most this many places
  PartHead part;  // --part: what the part says of the run besides its folder and masks

  // What the targets need, together.
  OutputNeeds Needs() const;
};

// Everything an output of kind needs.
OutputNeeds NeedsOf(OutputKind kind);

class OutputSet {
 public:
  // Reads the reference list when the plan names one, before any page is analysed;
  // throws Failure when it is no list.
  OutputSet(const OutputPlan& plan, std::ostream& out);

  // The next page of the report (one left out is not given). A failure (out of memory)
  // is kept for Finish, since a run adds pages on its analysing threads.
  void AddPage(const PageRecordView& page) noexcept;

  // True when an output is made of the corpus words too.
  bool NeedsCorpus() const;
  // Orders the words counter holds (collator: the calling thread's) and hands them to the
  // outputs that need them; nothing when none does. May run on another thread while
  // pages are added (the merge's corpus thread): it touches nothing that AddPage does.
  // With visible (the words of --words visible, UTF-8, which counter holds too) the list
  // gets its dispersions; the words of stop are left out.
  void AddCorpus(CorpusCounter& counter, const Collator& collator, const VisibleCorpus* visible = nullptr,
                 const StopWords* stop = nullptr);
  // The same for the phrases, with the outputs that need them. With visible_words the
  // phrases are UTF-8, and those holding a word of stop are left out: a stop word breaks
  // a sequence, and the sequences of a stretch broken at its stop words are exactly its
  // sequences that hold none.
  bool NeedsPhrases() const;
  void AddPhrases(CorpusCounter& counter, const Collator& collator, bool visible_words = false,
                  const StopWords* stop = nullptr);
  // A run's counts, all at once: as they are to an output that takes them so (a part),
  // else the corpus words and the phrases ordered by the collation of the words counted.
  void AddCounts(RunCounts& counts, bool visible_words, const StopWords* stop);

  // Writes what is left and puts every output in place. files_left_out: by --keep-going;
  // passed_over: the input passed over, in order. Throws Failure when an output cannot
  // be written.
  // not_pages: the archive records that held no page.
  void Finish(size_t files_left_out, const std::vector<PassedOver>& passed_over = {},
              const NotPageTally& not_pages = {});

 private:
  // Written as the pages come, the large ones; their bytes go to disk while the others
  // are made.
  std::vector<std::unique_ptr<Output>> streamed_;
  // Made at the end, the report last.
  std::vector<std::unique_ptr<Output>> made_at_end_;
  std::string frequent_words_;  // the report's last line, as the pages are added
  CorpusList corpus_;           // with NeedsCorpus: in corpus order
  OrderedCorpus phrases_;       // with NeedsPhrases: in corpus order
  std::exception_ptr failure_;

  // Visits every output in the order they are put in place.
  template <class Visit>
  void ForEach(Visit visit) const;
};

}  // namespace keyw
