// The outputs of a run or a merge (the report, the JSON account, the corpus list, the
// keyword rows and the report page), each behind one small interface, and the set of
// them that the options choose. A run and a merge feed the set alike: every file of the
// report in list order, the corpus words once all are counted, then the end. A new output
// is one new file (batch/*_output.cpp) and one line in BatchOutputs' constructor.
#pragma once

#include <cstddef>
#include <exception>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "batch/command_line.h"
#include "batch/corpus.h"
#include "batch/corpus_list.h"
#include "batch/keyness.h"
#include "batch/part_file.h"
#include "batch/stop_words.h"

namespace keyw {

class VisibleCorpus;

// Writes bytes to target at once: a file (replaced whole) or standard output ("-").
// Throws Failure when they cannot be written.
void WriteOutput(const std::string& target, std::string_view bytes, std::ostream& out);

// What every output is handed at the end of the run (or of the merge, which writes the
// outputs of one run), once every file is in.
struct RunEnd {
  std::string_view frequent_words;  // the report's last line: ",word" for each, the files' in order
  size_t files_left_out = 0;        // by --keep-going
};

class ReplacingFile;

// Where one output goes: a file gets its bytes as they come (ReplacingFile); standard
// output gets them only at the end, so that a run that fails writes nothing there either.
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

// One output, written to one target: a file gets its bytes as they come and is put in
// place at the end; standard output gets them only at the end, so that a run that fails
// writes nothing there either. A file's share of the outputs is its record as a part
// holds it (PartFileView); a run hands over the same view of a file it analysed.
class BatchOutput {
 public:
  virtual ~BatchOutput();
  BatchOutput(const BatchOutput&) = delete;
  BatchOutput& operator=(const BatchOutput&) = delete;

  // The next file of the report, in list order; a file left out is not given.
  virtual void AddFile(const PartFileView& /*file*/) {}
  // True for an output made of the corpus words too.
  virtual bool NeedsCorpus() const { return false; }
  // The corpus words in corpus order, to an output that NeedsCorpus, once every file is
  // counted; they live until the end. A merge hands them over on a thread of its own
  // while files are still being added: what an output keeps of them here must be apart
  // from what AddFile touches.
  virtual void AddCorpus(const CorpusList& /*corpus*/) {}
  // True for an output made of the phrases; they are handed over as the corpus words are,
  // in corpus order, with the code page of their text.
  virtual bool NeedsPhrases() const { return false; }
  virtual void AddPhrases(const OrderedCorpus& /*phrases*/, const CodePage& /*code_page*/) {}
  // Writes what is left, now that every file is in.
  virtual void End(const RunEnd& /*run*/) {}

  // Puts the bytes written on disk without putting the output in place; may run on
  // another thread than the rest.
  void Sync();
  // Puts the output in place. Throws Failure when it cannot be written.
  void Commit();

 protected:
  BatchOutput(std::string target, std::ostream& out);
  // The first write starts the output (a file's bytes go to disk from then on).
  void Write(std::string_view bytes);

 private:
  OutputSink& Sink();

  std::string target_;
  std::ostream& out_;
  std::unique_ptr<OutputSink> sink_;
};

// The outputs, one file each.
std::unique_ptr<BatchOutput> MakeReportOutput(std::string target, std::ostream& out);  // the keyword report
std::unique_ptr<BatchOutput> MakeJsonOutput(std::string target, std::ostream& out);    // --json
std::unique_ptr<BatchOutput> MakeRowsOutput(std::string target, std::ostream& out);    // --tsv
std::unique_ptr<BatchOutput> MakeCorpusOutput(std::string target, std::ostream& out);  // --corpus
// --keyness: the corpus against the reference list.
std::unique_ptr<BatchOutput> MakeKeynessOutput(std::string target, std::ostream& out,
                                               std::shared_ptr<const ReferenceList> reference);
// --concordance: at most max_lines places (nullopt: all).
std::unique_ptr<BatchOutput> MakeConcordanceOutput(std::string target, std::ostream& out,
                                                   std::optional<long long> max_lines);
// --phrases: the phrases seen at least min_count times.
std::unique_ptr<BatchOutput> MakePhrasesOutput(std::string target, std::ostream& out, long long min_count);
// --html; the page names the run's folder and masks, and with a reference list (or null)
// shows the top keywords against it.
std::unique_ptr<BatchOutput> MakePageOutput(std::string target, std::ostream& out, std::string folder,
                                            std::string masks, std::shared_ptr<const ReferenceList> reference);

// The report and the other outputs options ask for; the constructor reads the --reference
// list when options name one, before any file is analysed, and throws Failure when it is
// no list. The JSON account and the keyword
// rows, the large ones, are written as each file is added and the file's share is let
// go; the report, the corpus list and the page are made at the end. Nothing is put in
// place before Finish, which puts the report last: when another output cannot be
// written, the report is not either.
class BatchOutputs {
 public:
  BatchOutputs(const BatchOptions& options, std::ostream& out);

  // The next file of the report (one left out is not given). A failure (out of memory)
  // is kept for Finish, since a run adds files on its analysing threads.
  void AddFile(const PartFileView& file) noexcept;

  // True when an output is made of the corpus words too.
  bool NeedsCorpus() const;
  // Takes the words counter holds, in corpus order (collator: the calling thread's), for
  // the outputs that need them; nothing when none does. May run on another thread while
  // files are added (the merge's corpus thread): it touches nothing that AddFile does.
  // With visible (the words of --words visible, UTF-8, which counter holds too) the list
  // gets its dispersions; the words of stop are left out.
  void TakeCorpus(CorpusCounter& counter, const Collator& collator, const VisibleCorpus* visible = nullptr,
                  const StopWords* stop = nullptr);
  // The same for the phrases, with the outputs that need them. With visible_words the
  // phrases are UTF-8, and those holding a word of stop are left out: a stop word breaks
  // a sequence, and the sequences of a stretch broken at its stop words are exactly its
  // sequences that hold none.
  bool NeedsPhrases() const;
  void TakePhrases(CorpusCounter& counter, const Collator& collator, bool visible_words = false,
                   const StopWords* stop = nullptr);

  // Writes what is left and puts every output in place. files_left_out: by --keep-going,
  // for the report page. Throws Failure when an output cannot be written.
  void Finish(size_t files_left_out);

 private:
  // Written as the files come, the large ones; their bytes go to disk while the others
  // are made.
  std::vector<std::unique_ptr<BatchOutput>> streamed_;
  // Made at the end, the report last.
  std::vector<std::unique_ptr<BatchOutput>> made_at_end_;
  std::string frequent_words_;     // the report's last line, as the files are added
  CorpusList corpus_;  // with NeedsCorpus: in corpus order
  OrderedCorpus phrases_;  // with NeedsPhrases: in corpus order
  std::exception_ptr failure_;

  // Visits every output in the order they are put in place.
  template <class Visit>
  void ForEach(Visit visit) const;
};

}  // namespace keyw
