#include "outputs/output_set.h"

#include <iterator>
#include <ostream>
#include <thread>
#include <utility>

#include "corpus/reference_list.h"
#include "corpus/visible_corpus.h"
#include "corpus/visible_words.h"
#include "platform/app_paths.h"
#include "platform/code_page.h"
#include "platform/collation.h"

namespace keyw {

// The outputs, each made in its own file (outputs/*_output.cpp).
std::unique_ptr<Output> MakeReportOutput(std::string target, std::ostream& out);  // the keyword report
std::unique_ptr<Output> MakeJsonOutput(std::string target, std::ostream& out);    // --json
std::unique_ptr<Output> MakeRowsOutput(std::string target, std::ostream& out);    // --tsv
std::unique_ptr<Output> MakeCorpusOutput(std::string target, std::ostream& out);  // --corpus
// --keyness: the corpus against the reference list.
std::unique_ptr<Output> MakeKeynessOutput(std::string target, std::ostream& out,
                                          std::shared_ptr<const ReferenceList> reference);
// --concordance: at most max_lines places (nullopt: all).
std::unique_ptr<Output> MakeConcordanceOutput(std::string target, std::ostream& out,
                                              std::optional<long long> max_lines);
// --phrases: the phrases seen at least min_count times.
std::unique_ptr<Output> MakePhrasesOutput(std::string target, std::ostream& out, long long min_count);
// --html; the page names the run's folder and masks, and with a reference list (or null)
// shows the top keywords against it.
std::unique_ptr<Output> MakePageOutput(std::string target, std::ostream& out, std::string folder, std::string masks,
                                       std::shared_ptr<const ReferenceList> reference);
// --part: everything the other outputs need, for a merge; head says what the part says
// of the run.
std::unique_ptr<Output> MakePartOutput(std::string target, std::ostream& out, PartHead head);


namespace {

// What an output is made with.
struct MakeWith {
  const OutputPlan& plan;
  std::string file;
  std::ostream& out;
  const std::shared_ptr<const ReferenceList>& reference;
};

// The outputs in the order they are put in place, the report last: what each is, whether
// it is written as the pages come, what it needs and how it is made.
struct OutputEntry {
  OutputKind kind;
  bool streamed;
  OutputNeeds needs;
  std::unique_ptr<Output> (*make)(const MakeWith& with);
};

constexpr OutputEntry kOutputs[] = {
    {OutputKind::kJson, true, {.page_json = true}, [](const MakeWith& w) { return MakeJsonOutput(w.file, w.out); }},
    {OutputKind::kRows, true, {.page_rows = true}, [](const MakeWith& w) { return MakeRowsOutput(w.file, w.out); }},
    {OutputKind::kConcordance, true, {.places = true},
     [](const MakeWith& w) { return MakeConcordanceOutput(w.file, w.out, w.plan.kwic_max); }},
    {OutputKind::kCorpus, false, {.corpus_words = true},
     [](const MakeWith& w) { return MakeCorpusOutput(w.file, w.out); }},
    {OutputKind::kKeyness, false, {.corpus_words = true},
     [](const MakeWith& w) { return MakeKeynessOutput(w.file, w.out, w.reference); }},
    {OutputKind::kPhrases, false, {.phrases = true},
     [](const MakeWith& w) { return MakePhrasesOutput(w.file, w.out, w.plan.min_count); }},
    {OutputKind::kPage, false, {.corpus_words = true},
     [](const MakeWith& w) { return MakePageOutput(w.file, w.out, w.plan.folder, w.plan.masks, w.reference); }},
    // A part holds everything that any output of the merge may need.
    {OutputKind::kPart, false, {true, true, true, true, true},
     [](const MakeWith& w) {
       PartHead head = w.plan.part;
       head.folder = w.plan.folder;
       head.masks = w.plan.masks;
       return MakePartOutput(w.file, w.out, std::move(head));
     }},
    {OutputKind::kReport, false, {}, [](const MakeWith& w) { return MakeReportOutput(w.file, w.out); }},
};

OutputNeeds& operator|=(OutputNeeds& a, const OutputNeeds& b) {
  a.page_json = a.page_json || b.page_json;
  a.page_rows = a.page_rows || b.page_rows;
  a.corpus_words = a.corpus_words || b.corpus_words;
  a.phrases = a.phrases || b.phrases;
  a.places = a.places || b.places;
  return a;
}

}  // namespace

OutputNeeds NeedsOf(OutputKind kind) {
  for (const OutputEntry& entry : kOutputs) {
    if (entry.kind == kind) return entry.needs;
  }
  return {};
}

OutputNeeds OutputPlan::Needs() const {
  OutputNeeds needs;
  for (const Target& target : targets) needs |= NeedsOf(target.kind);
  return needs;
}

OutputSet::OutputSet(const OutputPlan& plan, std::ostream& out) {
  std::shared_ptr<const ReferenceList> reference;
  if (plan.reference) reference = ReferenceList::Load(*plan.reference);
  for (const OutputEntry& entry : kOutputs) {
    for (const OutputPlan::Target& target : plan.targets) {
      if (target.kind != entry.kind) continue;
      (entry.streamed ? streamed_ : made_at_end_).push_back(entry.make(MakeWith{plan, target.file, out, reference}));
    }
  }
}

template <class Visit>
void OutputSet::ForEach(Visit visit) const {
  for (const auto& output : streamed_) visit(*output);
  for (const auto& output : made_at_end_) visit(*output);
}

void OutputSet::AddPage(const PageRecordView& page) noexcept {
  if (failure_) return;
  try {
    frequent_words_ += page.frequent_words_added;
    ForEach([&](Output& output) { output.AddPage(page); });
  } catch (...) {
    failure_ = std::current_exception();
  }
}

bool OutputSet::NeedsCorpus() const {
  bool needs = false;
  ForEach([&](const Output& output) { needs = needs || output.NeedsCorpus(); });
  return needs;
}

void OutputSet::AddCorpus(CorpusCounter& counter, const Collator& collator, const VisibleCorpus* visible,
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
      corpus_.words.LeaveOut([&](const CorpusWordView& word) {
        if (!stop->contains(word.word)) return false;
        ++corpus_.stop_words_found;
        corpus_.stop_words_left_out += word.count;
        return true;
      });
    }
    corpus_.dispersion = visible->Dispersions(corpus_.words);
  }
  ForEach([&](Output& output) {
    if (output.NeedsCorpus()) output.AddCorpus(corpus_);
  });
}

bool OutputSet::NeedsPhrases() const {
  bool needs = false;
  ForEach([&](const Output& output) { needs = needs || output.NeedsPhrases(); });
  return needs;
}

void OutputSet::AddPhrases(CorpusCounter& counter, const Collator& collator, bool visible_words,
                           const StopWords* stop) {
  if (!NeedsPhrases()) return;
  phrases_ = counter.TakeOrderedCorpus(collator);
  if (stop != nullptr && !stop->empty()) {
    phrases_.LeaveOut([&](const CorpusWordView& phrase) {
      // No counted word holds a blank: the phrase's words lie between its blanks.
      std::string_view rest = phrase.word;
      for (size_t blank = rest.find(' ');; blank = rest.find(' ')) {
        if (stop->contains(rest.substr(0, blank))) return true;
        if (blank == std::string_view::npos) return false;
        rest.remove_prefix(blank + 1);
      }
    });
  }
  const CodePage& code_page = visible_words ? CodePage::Utf8() : CodePage::Current();
  ForEach([&](Output& output) {
    if (output.NeedsPhrases()) output.AddPhrases(phrases_, code_page);
  });
}

void OutputSet::AddCounts(RunCounts& counts, bool visible_words, const StopWords* stop) {
  bool taken = false;
  ForEach([&](Output& output) {
    if (!output.TakesCounts()) return;
    output.TakeCounts(counts);
    taken = true;
  });
  if (taken) return;
  // Visible words are UTF-8 whatever the code page, and their totals are taken from
  // their postings.
  if (visible_words && NeedsCorpus()) {
    counts.visible.AddTotalsTo(counts.words);
    AddCorpus(counts.words, VisibleWordsCollator(), &counts.visible, stop);
  } else {
    AddCorpus(counts.words, Collator::Current());
  }
  if (visible_words) {
    AddPhrases(counts.phrases, VisibleWordsCollator(), true, stop);
  } else {
    AddPhrases(counts.phrases, Collator::Current());
  }
}

void OutputSet::Finish(size_t files_left_out, const std::vector<PassedOver>& passed_over,
                       const NotPageTally& not_pages) {
  if (failure_) std::rethrow_exception(failure_);
  const RunEnd run{frequent_words_, files_left_out, &passed_over, not_pages};
  for (const auto& output : streamed_) output->End(run);
  // The streamed outputs, the large ones, go to disk on a second thread while the
  // others are made. Every output is on disk before the first is put in place, and
  // they are put in place in the same order as ever, the report last.
  std::jthread syncing([this] {
    for (const auto& output : streamed_) output->Sync();
  });
  for (const auto& output : made_at_end_) output->End(run);
  for (const auto& output : made_at_end_) output->Sync();
  syncing.join();
  ForEach([](Output& output) { output.Commit(); });
}

}  // namespace keyw
