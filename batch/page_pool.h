// The analysis of a run's pages on several threads: every page taken from its source,
// collected for the outputs (corpus/page_collection.h) on the thread that analyses it, and
// handed to the outputs in order as soon as every page before it is done.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "batch/progress_line.h"
#include "corpus/page_collection.h"
#include "outputs/output_set.h"
#include "sources/page_source.h"

namespace keyw {

// What became of a run's pages besides what the outputs took: the input passed over, in
// the order of the pages, and the first page that failed.
struct PagesOutcome {
  std::vector<PassedOver> passed_over;  // pages unread, gone, or (keep_going) left out
  size_t files_left_out = 0;            // of them, the pages missing from every output
  NotPageTally not_pages;               // records that hold no page, passed over
  std::optional<std::string> failure;   // without keep_going: the first failing page's message
};

// Analyses every page of pages on `jobs` threads. After a failure no page behind it is
// started (unless keep_going), so the first failing page in order is found exactly as
// one thread would find it. What each page gives is added to counts (see
// PageCollector). Each page's record is handed to outputs in order as soon as every page
// before it is done, and let go, so that what is held does not grow with the number of
// pages: the first failing page ends that (with keep_going, a failed page is passed over
// and named); an unread page is always passed over and named.
// Records that hold no page are counted, and named through name_not_page when it is
// set (--verbose), as their turn comes: a crawl of millions of requests holds none of
// their names.
PagesOutcome AnalysePages(PageSource& pages, unsigned jobs, const PageNeeds& needs, bool keep_going,
                          RunCounts& counts, ProgressLine& progress, OutputSet& outputs,
                          const std::function<void(const std::string&)>& name_not_page = {});

}  // namespace keyw
