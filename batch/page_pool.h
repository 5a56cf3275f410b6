// The analysis of a run's pages on several threads: every page taken from its source,
// collected for the outputs (corpus/page_collection.h) on the thread that analyses it, and
// handed to the outputs in order as soon as every page before it is done.
#pragma once

#include <vector>

#include "batch/progress_line.h"
#include "corpus/page_collection.h"
#include "outputs/output_set.h"
#include "sources/page_source.h"

namespace keyw {

// Analyses every page of pages on `jobs` threads. Results keep the order of the pages;
// after a failure no page behind it is started (unless keep_going), so the first failing
// page in order is found exactly as one thread would find it. What each page gives is
// added to counts (see PageCollector). Each page's record is handed to outputs in order
// as soon as every page before it is done, and let go: the first failing page ends that
// (with keep_going, a failed page is passed over); an unread page is always passed over.
std::vector<PageResult> AnalysePages(PageSource& pages, unsigned jobs, const PageNeeds& needs, bool keep_going,
                                     RunCounts& counts, ProgressLine& progress, OutputSet& outputs);

}  // namespace keyw
