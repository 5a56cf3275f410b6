#include "batch/page_pool.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "analysis/page_admission.h"
#include "platform/code_page.h"
#include "platform/collation.h"
#include "batch/messages.h"
#include "platform/failure.h"
#include "platform/file_reading.h"

namespace keyw {

namespace {

// Hands a page's record to the outputs and lets its texts go.
void AddToOutputs(OutputSet& outputs, PageRecord& record) noexcept {
  outputs.AddPage(record.View());
  std::string().swap(record.concordance);
  record.concordance_file.reset();
  std::string().swap(record.report_line);
  std::string().swap(record.frequent_words_added);
  std::string().swap(record.json);
  std::string().swap(record.tsv);
}

}  // namespace

PagesOutcome AnalysePages(PageSource& pages, unsigned jobs, const PageNeeds& needs, bool keep_going,
                          RunCounts& counts, ProgressLine& progress, OutputSet& outputs,
                          const std::function<void(const std::string&)>& name_not_page) {
  const CodePage& code_page = CodePage::Current();
  const std::optional<size_t> total = pages.Total();
  PagesOutcome outcome;
  std::mutex results_mutex;
  // The results done ahead of a page before them, until their turn comes.
  std::map<size_t, PageResult> waiting;
  size_t next = 0;  // the pages before it are applied or passed over
  bool applying = true;
  // Applies one result in its turn: its record to the outputs, or what it says of the
  // input to the outcome.
  auto apply = [&](PageResult& result) {
    if (result.unread) {
      if (result.unread->file_left_out) ++outcome.files_left_out;
      outcome.passed_over.push_back(std::move(*result.unread));
      return;
    }
    if (result.not_page) {
      outcome.not_pages.Add(result.not_page->kind);
      if (name_not_page) name_not_page(result.not_page->text);
      return;
    }
    if (!result.no_words_reason.empty()) {
      outcome.passed_over.push_back(
          PassedOver{false, "cannot read page " + Quoted(result.record.path) + ": " + result.no_words_reason});
    }
    if (!result.failed) {
      // Counted, but not as its bytes say: told, as input passed over is.
      if (!result.encoding_message.empty()) outcome.passed_over.push_back(PassedOver{false, result.encoding_message});
      AddToOutputs(outputs, result.record);
    } else if (keep_going) {
      outcome.passed_over.push_back(PassedOver{true, FailureMessage(result.failure)});
      ++outcome.files_left_out;
    } else {
      outcome.failure = std::move(result.failure);
      applying = false;
    }
  };
  // Applies a page's result when its turn has come, and every waiting result after it
  // whose turn comes with it.
  auto keep = [&](size_t i, PageResult&& result) {
    std::lock_guard<std::mutex> lock(results_mutex);
    if (!applying) return;
    if (i != next) {
      waiting.emplace(i, std::move(result));
      return;
    }
    apply(result);
    for (++next; applying;) {
      const auto found = waiting.find(next);
      if (found == waiting.end()) break;
      apply(found->second);
      waiting.erase(found);
      ++next;
    }
  };
  std::atomic<size_t> done{0};
  std::atomic<size_t> first_failure{SIZE_MAX};
  PageAdmission admission;

  // Each thread's collator, counts and collector are made here before any runs: one that
  // cannot be made fails the run at once. The first thread is this one, with the run's
  // own collator and counts; a collator and counts serve one thread at a time.
  const size_t threads = std::max<size_t>(std::min<size_t>(jobs, total.value_or(jobs)), 1);
  std::vector<std::unique_ptr<Collator>> collators;
  std::vector<RunCounts> helper_counts(threads - 1);
  std::vector<std::unique_ptr<PageCollector>> collectors;
  collectors.push_back(std::make_unique<PageCollector>(needs, Collator::Current(), code_page));
  for (size_t t = 1; t < threads; ++t) {
    collators.push_back(Collator::Current().Clone());
    collectors.push_back(std::make_unique<PageCollector>(needs, *collators.back(), code_page));
  }

  auto work = [&](PageCollector& collector, RunCounts& thread_counts) {
    SourcePage page;
    while (pages.Next(admission, keep_going ? SIZE_MAX : first_failure.load(), &page)) {
      PageResult result = collector.Collect(page, thread_counts);
      page.bytes.reset();
      // The words of a large page lie in this thread's own heap, which the C library
      // keeps after they are freed; handed back, they do not add to the next page's.
      if (page.room == kParallelPageBytes) ::malloc_trim(0);
      admission.Leave(page.room);
      if (result.failed) {
        size_t seen = first_failure.load();
        while (page.index < seen && !first_failure.compare_exchange_weak(seen, page.index)) {
        }
      }
      progress.Analysed(done.fetch_add(1) + 1, total.value_or(0), result.record.path);
      keep(page.index, std::move(result));
      page = SourcePage{};
    }
  };

  std::vector<std::thread> helpers;
  for (size_t t = 1; t < threads; ++t) {
    helpers.emplace_back(work, std::ref(*collectors[t]), std::ref(helper_counts[t - 1]));
  }
  work(*collectors[0], counts);
  for (std::thread& helper : helpers) helper.join();
  for (RunCounts& thread_counts : helper_counts) counts.Merge(thread_counts);
  return outcome;
}

}  // namespace keyw
