/*
 * Carries the results of a run to their targets in two stages, so that a failure while outputs are
 * being made leaves none of them in place. Files are added one by one and corpus words and phrases
 * are handed over once counted; Finish then ends, syncs and commits every output. Each output
 * writes through a sink made on first use, which passes bytes on to a replacing file or gathers
 * them in memory for standard output. The word lists are members of the set, so outputs can still
 * refer to them when they are ended.
 */
#include "batch/outputs.h"

#include <cerrno>
#include <optional>
#include <ostream>
#include <thread>
#include <utility>

#include "batch/visible_corpus.h"
#include "platform/code_page.h"
#include "platform/failure.h"
#include "platform/app_paths.h"
#include "platform/file_replacing.h"
#include "platform/paths.h"

namespace keyw {

void WriteOutput(const std::string& target, std::string_view bytes, std::ostream& out) {
  if (target == kStandardOutput) {
    // Cleared first so that an older error is not reported as this one; a stream that fails
    // without setting errno is reported as EIO.
    errno = 0;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushed before the check, since a buffered write may fail only here.
    out.flush();
    if (!out) throw Failure("Cannot write standard output: " + SystemErrorText(errno == 0 ? EIO : errno));
  } else {
    WriteFileReplacing(target, bytes);
  }
}

OutputSink::OutputSink(const std::string& target, std::ostream& out) : target_(target), out_(out) {
  // From here on a null file_ is what marks standard output for the other methods.
  if (target != kStandardOutput) file_ = std::make_unique<ReplacingFile>(target);
}

// Defined here because destroying file_ needs the complete ReplacingFile, which the header only
// declares.
OutputSink::~OutputSink() = default;

void OutputSink::Write(std::string_view bytes) {
  if (file_) {
    file_->Write(bytes);
  } else {
    bytes_ += bytes;
  }
}

void OutputSink::Sync() {
  if (file_) file_->Sync();
}

void OutputSink::Commit() {
  if (file_) {
    file_->Commit();
  } else {
    WriteOutput(target_, bytes_, out_);
  }
}

BatchOutput::BatchOutput(std::string target, std::ostream& out) : target_(std::move(target)), out_(out) {}

BatchOutput::~BatchOutput() = default;

OutputSink& BatchOutput::Sink() {
  if (!sink_) sink_ = std::make_unique<OutputSink>(target_, out_);
  return *sink_;
}

void BatchOutput::Write(std::string_view bytes) { Sink().Write(bytes); }

// Without a sink nothing was written yet, so there is nothing to sync; Commit makes the sink in
// that case.
void BatchOutput::Sync() {
  if (sink_) sink_->Sync();
}

// An output that wrote nothing is put in place empty.
void BatchOutput::Commit() { Sink().Commit(); }

// Where the outputs are chosen, each in the list it belongs to and in the order outputs
// are put in place.
BatchOutputs::BatchOutputs(const BatchOptions& options, std::ostream& out) {
  if (options.json) streamed_.push_back(MakeJsonOutput(*options.json, out));
  if (options.tsv) streamed_.push_back(MakeRowsOutput(*options.tsv, out));
  if (options.concordance) streamed_.push_back(MakeConcordanceOutput(*options.concordance, out, options.kwic_max));
  std::shared_ptr<const ReferenceList> reference;
  // Loaded once and shared by the keyness list and the page; it stays null when no reference is
  // named.
  if (options.reference) reference = ReferenceList::Load(*options.reference);
  if (options.corpus) made_at_end_.push_back(MakeCorpusOutput(*options.corpus, out));
  if (options.keyness) made_at_end_.push_back(MakeKeynessOutput(*options.keyness, out, reference));
  if (options.phrases) {
    made_at_end_.push_back(MakePhrasesOutput(*options.phrases, out, options.min_count.value_or(kDefaultMinCount)));
  }
  if (options.html) {
    made_at_end_.push_back(MakePageOutput(*options.html, out, options.folder, options.masks, reference));
  }
  made_at_end_.push_back(MakeReportOutput(options.output.value_or(ReportFilePath()), out));
}

template <class Visit>
void BatchOutputs::ForEach(Visit visit) const {
  for (const auto& output : streamed_) visit(*output);
  for (const auto& output : made_at_end_) visit(*output);
}

// Takes no lock, so calls must not overlap. The first exception is kept and later files are
// ignored, because the outputs may by then hold only part of a file; Finish rethrows it.
void BatchOutputs::AddFile(const PartFileView& file) noexcept {
  if (failure_) return;
  try {
    frequent_words_ += file.frequent_words_added;
    ForEach([&](BatchOutput& output) { output.AddFile(file); });
  } catch (...) {
    failure_ = std::current_exception();
  }
}

bool BatchOutputs::NeedsCorpus() const {
  bool needs = false;
  ForEach([&](const BatchOutput& output) { needs = needs || output.NeedsCorpus(); });
  return needs;
}

void BatchOutputs::TakeCorpus(CorpusCounter& counter, const Collator& collator, const VisibleCorpus* visible,
                              const StopWords* stop) {
  if (!NeedsCorpus()) return;
  corpus_.words = counter.TakeOrderedCorpus(collator);
  corpus_.code_page = &CodePage::Current();
  if (visible != nullptr) {
    corpus_.code_page = &CodePage::Utf8();
    corpus_.visible = true;
    corpus_.corpus_words = visible->Words();
    if (stop != nullptr && !stop->empty()) {
      corpus_.stop_words = stop;
      // Must come before the dispersions, which are computed for the words that remain. The test
      // also keeps the totals: leaving out two words counted 40 and 25 times gives 2 found and 65
      // left out.
      corpus_.words.LeaveOut([&](const CorpusWordView& word) {
        if (!stop->contains(word.word)) return false;
        ++corpus_.stop_words_found;
        corpus_.stop_words_left_out += word.count;
        return true;
      });
    }
    corpus_.dispersion = visible->Dispersions(corpus_.words);
  }
  ForEach([&](BatchOutput& output) {
    if (output.NeedsCorpus()) output.AddCorpus(corpus_);
  });
}

bool BatchOutputs::NeedsPhrases() const {
  bool needs = false;
  ForEach([&](const BatchOutput& output) { needs = needs || output.NeedsPhrases(); });
  return needs;
}

void BatchOutputs::TakePhrases(CorpusCounter& counter, const Collator& collator, bool visible_words,
                               const StopWords* stop) {
  if (!NeedsPhrases()) return;
  phrases_ = counter.TakeOrderedCorpus(collator);
  if (stop != nullptr && !stop->empty()) {
    phrases_.LeaveOut([&](const CorpusWordView& phrase) {
      // No counted word holds a blank: the phrase's words lie between its blanks.
      std::string_view rest = phrase.word;
      // The word is tested before the loop looks at whether a blank was found, so the last one is
      // tested too. With "of" as a stop word, "out of order" passes "out" and is left out at "of";
      // otherwise "order" is taken with blank at npos, where substr gives the whole rest.
      for (size_t blank = rest.find(' ');; blank = rest.find(' ')) {
        if (stop->contains(rest.substr(0, blank))) return true;
        if (blank == std::string_view::npos) return false;
        rest.remove_prefix(blank + 1);
      }
    });
  }
  const CodePage& code_page = visible_words ? CodePage::Utf8() : CodePage::Current();
  ForEach([&](BatchOutput& output) {
    if (output.NeedsPhrases()) output.AddPhrases(phrases_, code_page);
  });
}

void BatchOutputs::Finish(size_t files_left_out) {
  // Comes before anything is ended or committed, so a failure kept by AddFile puts no output in
  // place.
  if (failure_) std::rethrow_exception(failure_);
  const RunEnd run{frequent_words_, files_left_out};
  // Ended before the syncing thread starts, as End may still write to these outputs.
  for (const auto& output : streamed_) output->End(run);
  // The streamed outputs, the large ones, go to disk on a second thread while the
  // others are made. Every output is on disk before the first is put in place, and
  // they are put in place in the same order as ever, the report last.
  std::jthread syncing([this] {
    for (const auto& output : streamed_) output->Sync();
  });
  // Should one of these throw, the jthread's destructor waits for the syncing to end before the
  // exception leaves, so the thread never outlives the outputs it uses.
  for (const auto& output : made_at_end_) output->End(run);
  for (const auto& output : made_at_end_) output->Sync();
  syncing.join();
  ForEach([](BatchOutput& output) { output.Commit(); });
}

}  // namespace keyw
