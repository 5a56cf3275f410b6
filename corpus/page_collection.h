// What a run takes of each page, on the thread that analyses it: the page analysed as the
// report counts it, its record for the outputs (corpus/page_record.h), and its words
// added to the thread's counts: the corpus words, or the visible words instead, and the
// phrases; the concordance's places go into the record.
#pragma once

#include <optional>
#include <string>

#include "corpus/corpus_counter.h"
#include "corpus/page_record.h"
#include "corpus/visible_corpus.h"
#include "corpus/visible_words.h"
#include "sources/page_source.h"

namespace keyw {

class CodePage;
class Collator;

// What the outputs need of each page.
struct PageNeeds {
  bool json = false;           // its object in the JSON account
  bool tsv = false;            // its keyword rows
  bool word_counts = false;    // its words in the corpus counts, and its distinct words
  bool visible_words = false;  // the visible words counted instead of the design's
  EncodingChoice encoding;     // what each page's visible words are read in
  bool main_text = false;      // with visible words: those of the page's main text only
  int ngrams = 0;              // its phrases of this many words; 0: none
  std::optional<std::string> kwic;  // the word whose places the concordance wants, as counted
  std::optional<long long> kwic_max;  // the places whose lines it may write at most
};

// What one page gave.
struct PageResult {
  PageRecord record;
  bool failed = false;
  std::string failure;  // the message, when it failed
  // Why a page that was found gave no words (it was gone, say); empty when it was no
  // loss (a pipe shows as a page without words in the window too).
  std::string no_words_reason;
  // Its visible words read with replacement characters, or not in the encoding it names:
  // the message that tells so (PageDecoding::Message); empty: nothing to tell.
  std::string encoding_message;
  // No page at all: an archive or an archive's entry that could not be read, left out
  // of every output.
  std::optional<PassedOver> unread;
  // No page at all: a record about the crawl, passed over without a loss.
  std::optional<NotPage> not_page;
};

// The counts of a run's pages: their words as counted (the design's, or with visible
// words their totals only once every page is in), their visible words, their phrases.
// One serves one thread at a time; the threads' are merged at the end.
struct RunCounts {
  CorpusCounter words;
  VisibleCorpus visible;
  CorpusCounter phrases;

  // Adds everything other holds; other is left empty.
  void Merge(RunCounts& other) {
    words.Merge(other.words);
    visible.Merge(other.visible);
    phrases.Merge(other.phrases);
  }
};

// One analysing thread's means of taking what the outputs need of its pages. ICU's word
// rules are opened when it is made, so that a thread that cannot have them fails the run
// before any page is read.
class PageCollector {
 public:
  // collator and code_page outlive the collector; collator serves this thread only.
  PageCollector(const PageNeeds& needs, const Collator& collator, const CodePage& code_page);

  // Analyses page (its bytes, or the file at its path) and adds its words to counts. A
  // page that cannot be read comes back failed, with counts as they were.
  PageResult Collect(SourcePage& page, RunCounts& counts);

 private:
  const PageNeeds& needs_;
  const Collator& collator_;
  const CodePage& code_page_;
  std::optional<VisibleWordsReader> visible_;
};

}  // namespace keyw
