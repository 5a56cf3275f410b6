// One output of a run or a merge, written to one target: a file gets its bytes as they
// come (replaced whole when the output is put in place), standard output ("-") gets them
// only at the end, so that a run that fails writes nothing there either. An output hears
// the run in one order: every page of the report in list order (AddPage), the corpus
// words and the phrases once all are counted, then the end; each output is a file of
// this folder (outputs/*_output.cpp), chosen by outputs/output_set.h.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corpus/corpus_counter.h"
#include "corpus/corpus_list.h"
#include "corpus/page_record.h"
#include "sources/page_source.h"

namespace keyw {

class CodePage;
class ReplacingFile;
struct RunCounts;

// Names standard output as an output's target.
inline constexpr std::string_view kStandardOutput = "-";

// Writes bytes to target at once: a file (replaced whole) or standard output ("-").
// Throws Failure when they cannot be written.
void WriteOutput(const std::string& target, std::string_view bytes, std::ostream& out);

// What every output is handed at the end of the run (or of the merge, which writes the
// outputs of one run), once every page is in.
struct RunEnd {
  std::string_view frequent_words;  // the report's last line: ",word" for each, the files' in order
  size_t files_left_out = 0;        // by --keep-going
  // The input passed over, in the order the run named it.
  const std::vector<PassedOver>* passed_over = nullptr;
  NotPageTally not_pages;  // archive records passed over as no pages
};

// Where one output's bytes go (see the top of this file).
class OutputSink {
 public:
  OutputSink(const std::string& target, std::ostream& out);
  ~OutputSink();
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;

  void Write(std::string_view bytes);
  // Puts the bytes on disk without putting the file in place; may run on another thread
  // than the rest.
  void Sync();
  // Puts the output in place. Throws Failure when it cannot be written.
  void Commit();

 private:
  std::string target_;
  std::ostream& out_;
  std::unique_ptr<ReplacingFile> file_;
  std::string bytes_;
};

// One output. A page's share of the outputs is its record as a part holds it
// (PageRecordView); a run hands over the same view of a page it analysed.
class Output {
 public:
  virtual ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // The next page of the report, in list order; a page left out is not given.
  virtual void AddPage(const PageRecordView& /*page*/) {}
  // True for an output made of the corpus words too.
  virtual bool NeedsCorpus() const { return false; }
  // The corpus words in corpus order, to an output that NeedsCorpus, once every page is
  // counted; they live until the end. A merge hands them over on a thread of its own
  // while pages are still being added: what an output keeps of them here must be apart
  // from what AddPage touches.
  virtual void AddCorpus(const CorpusList& /*corpus*/) {}
  // True for an output made of the phrases; they are handed over as the corpus words are,
  // in corpus order, with the code page of their text.
  virtual bool NeedsPhrases() const { return false; }
  virtual void AddPhrases(const OrderedCorpus& /*phrases*/, const CodePage& /*code_page*/) {}
  // True for an output that takes the run's counts as they are, unordered (a part, which
  // a merge orders); it is then the run's only output.
  virtual bool TakesCounts() const { return false; }
  virtual void TakeCounts(RunCounts& /*counts*/) {}
  // Writes what is left, now that every page is in.
  virtual void End(const RunEnd& /*run*/) {}

  // Puts the bytes written on disk without putting the output in place; may run on
  // another thread than the rest.
  void Sync();
  // Puts the output in place. Throws Failure when it cannot be written.
  void Commit();

 protected:
  Output(std::string target, std::ostream& out);
  // The first write starts the output (a file's bytes go to disk from then on).
  void Write(std::string_view bytes);

 private:
  OutputSink& Sink();

  std::string target_;
  std::ostream& out_;
  std::unique_ptr<OutputSink> sink_;
};

}  // namespace keyw
