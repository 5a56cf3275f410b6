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
#include "platform/file_reading.h"

namespace keyw {

namespace {

// Hands a page's record to the outputs and lets its texts go.
void AddToOutputs(OutputSet& outputs, PageRecord& record) noexcept {
  outputs.AddPage(record.View());
  std::string().swap(record.concordance);
  std::string().swap(record.report_line);
  std::string().swap(record.frequent_words_added);
  std::string().swap(record.json);
  std::string().swap(record.tsv);
}

}  // namespace

std::vector<PageResult> AnalysePages(PageSource& pages, unsigned jobs, const PageNeeds& needs, bool keep_going,
                                     RunCounts& counts, ProgressLine& progress, OutputSet& outputs) {
  const CodePage& code_page = CodePage::Current();
  const std::optional<size_t> total = pages.Total();
  std::vector<PageResult> results;
  std::mutex results_mutex;
  std::vector<char> finished;
  // Made at their size when it is known: grown a page at a time, the results would be
  // moved over and over, and held twice at the peak.
  if (total) {
    results.resize(*total);
    finished.resize(*total, 0);
  }
  size_t applied = 0;  // the pages before it are applied or passed over
  bool applying = true;
  // Keeps a page's result, and applies every result that is now next in order.
  auto keep = [&](size_t i, PageResult&& result) {
    std::lock_guard<std::mutex> lock(results_mutex);
    if (results.size() <= i) {
      results.resize(i + 1);
      finished.resize(i + 1, 0);
    }
    results[i] = std::move(result);
    finished[i] = 1;
    for (; applying && applied < results.size() && finished[applied] != 0; ++applied) {
      PageResult& next = results[applied];
      if (next.unread) continue;
      if (!next.failed) {
        AddToOutputs(outputs, next.record);
      } else if (!keep_going) {
        applying = false;
      }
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
  return results;
}

}  // namespace keyw
