#include "batch/parallel_analysis.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "analysis/file_analysis.h"
#include "analysis/keyword_selection.h"
#include "batch/json_text.h"
#include "batch/messages.h"
#include "batch/part_file.h"
#include "batch/phrases.h"
#include "batch/concordance.h"
#include "batch/tsv_text.h"
#include "platform/code_page.h"
#include "platform/collation.h"
#include "platform/file_reading.h"
#include "platform/paths.h"

namespace keyw {

namespace {

// Hands a file's result to the outputs as the view a part's record gives of a file, and
// lets its texts go.
void AddToOutputs(BatchOutputs& outputs, std::string_view path, FileResult& result) noexcept {
  outputs.AddFile(PartFileView{path, result.report_line, result.frequent_words_added, result.json, result.tsv,
                               result.word_count, result.distinct_words, result.concordance});
  std::string().swap(result.concordance);
  std::string().swap(result.report_line);
  std::string().swap(result.frequent_words_added);
  std::string().swap(result.json);
  std::string().swap(result.tsv);
}

// The analysis of a page takes several times the page's size in memory. Pages are let
// in to the analysing threads in order of finding, each with room for its size: the
// pages analysed at the same time hold at most kParallelPageBytes between them, and a
// larger page is analysed alone. So --jobs N never multiplies the peak of the largest
// page; many small pages still run side by side.
inline constexpr uint64_t kParallelPageBytes = uint64_t{64} << 20;

class PageAdmission {
 public:
  // Waits until page `index` may start; every index from 0 on enters once, in order.
  // Returns the room taken, for Leave.
  uint64_t Enter(size_t index, uint64_t size) {
    const uint64_t room = std::min(size, kParallelPageBytes);
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return next_ == index && free_ >= room; });
    free_ -= room;
    ++next_;
    changed_.notify_all();
    return room;
  }
  void Leave(uint64_t room) {
    std::lock_guard<std::mutex> lock(mutex_);
    free_ += room;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t next_ = 0;
  uint64_t free_ = kParallelPageBytes;
};

// Why a found page gave no words, or "" when it was no loss: the window shows a pipe, a
// socket or a device as a page without words, as designed.
std::string LeftOutReason(const FileAnalysis& analysis) {
  if (!analysis.no_file || analysis.no_file_reason == kSpecialFile) return "";
  return SystemErrorText(analysis.no_file_reason);
}

}  // namespace

std::vector<FileResult> AnalyseAll(const std::vector<std::string>& files, unsigned jobs, const Wanted& wanted,
                                   CorpusCounter& corpus, ProgressLine& progress, BatchOutputs* outputs,
                                   CorpusCounter* phrases) {
  const CodePage& code_page = CodePage::Current();
  std::vector<FileResult> results(files.size());
  std::mutex apply_mutex;
  std::vector<char> finished(outputs != nullptr ? files.size() : 0, 0);
  size_t applied = 0;  // the files before it are applied or passed over
  bool applying = outputs != nullptr;
  auto apply_done = [&](size_t i) {
    std::lock_guard<std::mutex> lock(apply_mutex);
    finished[i] = 1;
    for (; applying && applied < files.size() && finished[applied] != 0; ++applied) {
      FileResult& result = results[applied];
      if (!result.failed) {
        AddToOutputs(*outputs, files[applied], result);
      } else if (!wanted.keep_going) {
        applying = false;
      }
    }
  };
  std::atomic<size_t> next{0};
  std::atomic<size_t> done{0};
  std::atomic<size_t> first_failure{SIZE_MAX};
  const AnalysisOptions analysis_options{.keep_counted_words = wanted.word_counts};
  PageAdmission admission;

  const bool with_phrases = wanted.ngrams > 0 && phrases != nullptr;
  auto work = [&](const Collator& collator, CorpusCounter& counter, CorpusCounter& phrase_counter) {
    for (;;) {
      const size_t i = next.fetch_add(1);
      if (i >= files.size()) return;
      if (!wanted.keep_going && i > first_failure.load()) {
        admission.Leave(admission.Enter(i, 0));
        continue;
      }
      const PathStatus page = LookUpPath(files[i]);
      const uint64_t room = admission.Enter(i, page.is_regular ? page.size : 0);
      FileResult& result = results[i];
      try {
        AnalysisOptions options = analysis_options;
        options.looked_up = &page;
        std::optional<PhraseCounter> file_phrases;
        std::optional<ConcordanceCollector> file_places;
        WordSinks sequences;
        if (with_phrases) sequences.Add(&file_phrases.emplace(wanted.ngrams));
        if (wanted.kwic) sequences.Add(&file_places.emplace(*wanted.kwic, files[i], code_page));
        if (!sequences.Empty()) options.fragment_words = &sequences;
        FileAnalysis analysis = AnalyseFile(files[i], files[i], code_page, collator, options);
        if (file_places) result.concordance = file_places->Rows();
        if (file_phrases) {
          auto counts = file_phrases->TakeCounts();
          while (!counts.empty()) {
            auto node = counts.extract(counts.begin());
            phrase_counter.AddTotals(CorpusWord{std::move(node.key()), node.mapped(), 1}, collator);
          }
        }
        if (wanted.json) result.json = FileJson(files[i], analysis, code_page);
        if (wanted.tsv) {
          AppendKeywordRowsTsv(result.tsv, files[i], OrderedKeywordRows(analysis.table1, analysis.table2, collator),
                               code_page);
        }
        result.word_count = analysis.word_count;
        if (analysis.counted_words) {
          result.distinct_words = static_cast<long long>(analysis.counted_words->InFirstOccurrenceOrder().size());
          counter.AddFile(*analysis.counted_words, collator);
        }
        result.report_line = std::move(analysis.report_line);
        result.frequent_words_added = std::move(analysis.frequent_words_added);
        result.left_out = LeftOutReason(analysis);
      } catch (...) {
        result.failed = true;
        result.failure = CaughtFailure();
      }
      // The words of a large page lie in this thread's own heap, which the C library
      // keeps after they are freed; handed back, they do not add to the next page's.
      if (room == kParallelPageBytes) ::malloc_trim(0);
      admission.Leave(room);
      if (result.failed) {
        size_t seen = first_failure.load();
        while (i < seen && !first_failure.compare_exchange_weak(seen, i)) {
        }
      }
      if (outputs != nullptr) apply_done(i);
      progress.Analysed(done.fetch_add(1) + 1, files.size(), files[i]);
    }
  };

  const size_t threads = std::min<size_t>(jobs, files.size());
  CorpusCounter no_phrases;
  CorpusCounter& main_phrases = phrases != nullptr ? *phrases : no_phrases;
  if (threads <= 1) {
    work(Collator::Current(), corpus, main_phrases);
  } else {
    // A collator and a corpus counter serve one thread at a time: every helper gets its
    // own, made here before any thread runs.
    std::vector<std::unique_ptr<Collator>> collators;
    std::vector<CorpusCounter> counters(threads - 1);
    std::vector<CorpusCounter> phrase_counters(threads - 1);
    for (size_t t = 1; t < threads; ++t) collators.push_back(Collator::Current().Clone());
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t) {
      helpers.emplace_back(work, std::cref(*collators[t - 1]), std::ref(counters[t - 1]),
                           std::ref(phrase_counters[t - 1]));
    }
    work(Collator::Current(), corpus, main_phrases);
    for (std::thread& helper : helpers) helper.join();
    for (CorpusCounter& counter : counters) corpus.Merge(counter);
    for (CorpusCounter& counter : phrase_counters) main_phrases.Merge(counter);
  }
  return results;
}

}  // namespace keyw
