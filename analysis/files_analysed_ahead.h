// Analyses a list of files on worker threads ahead of one consumer that takes the
// results strictly in list order, as the window's batch run applies them file by file.
// At most a few files per thread are analysed ahead of the consumer, so memory stays
// flat however long the list is, and pages start by size as PageAdmission lets them in,
// so two large pages are never analysed at once; after a file fails, no file behind it
// is started.
// Pages whose selection range is left to be measured later are kept while their results
// wait, up to a number of bytes in all; beyond that, a worker measures the range itself.
#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "analysis/file_analysis.h"
#include "analysis/page_admission.h"

namespace keyw {

class CodePage;
class Collator;

class FilesAnalysedAhead {
 public:
  static constexpr size_t kBytesKeptForRange = size_t{64} << 20;

  // Each file is analysed as AnalyseFile(path, path, ...) does. threads >= 1; each thread
  // gets its own clone of collator. ahead_per_thread >= 1. With options.selection_range_
  // later, the results that wait keep at most bytes_kept_for_range for their ranges.
  FilesAnalysedAhead(std::vector<std::string> paths, const CodePage& code_page, const Collator& collator,
                     unsigned threads, unsigned ahead_per_thread, AnalysisOptions options,
                     size_t bytes_kept_for_range = kBytesKeptForRange);
  // Stops the threads after the file each has in hand.
  ~FilesAnalysedAhead();
  FilesAnalysedAhead(const FilesAnalysedAhead&) = delete;
  FilesAnalysedAhead& operator=(const FilesAnalysedAhead&) = delete;

  // The analysis of the next file in list order once it is ready, waiting at most
  // `wait`; nullopt when it is not ready by then. A file whose analysis failed rethrows
  // its failure here. Call only while files are left.
  std::optional<FileAnalysis> TakeNext(std::chrono::milliseconds wait);

 private:
  struct Done {
    FileAnalysis analysis;
    std::exception_ptr failure;
  };

  void Work(const Collator& collator);
  // Whether a result may keep bytes more for its range to be measured later; if so, they
  // are counted until the consumer takes it.
  bool KeepForRange(size_t bytes);

  static constexpr size_t kWakeBatch = 4;  // files that make a wake-up worth its cost

  const std::vector<std::string> paths_;
  const CodePage& code_page_;
  const AnalysisOptions options_;
  const size_t window_;  // files that may be done or in hand ahead of the consumer
  const size_t bytes_kept_for_range_;

  std::mutex mutex_;
  std::condition_variable ready_;  // a file is done
  std::condition_variable room_;   // the consumer took one, or the run stops
  std::map<size_t, Done> done_;
  size_t next_ = 0;                // the next file to start
  size_t taken_ = 0;               // files the consumer has taken
  size_t failed_at_ = SIZE_MAX;    // the first failing file found so far
  size_t kept_for_range_ = 0;      // bytes_kept_for_range of the results that wait in done_
  bool stopping_ = false;

  PageAdmission admission_;  // by size, as keyw-batch lets pages in
  std::vector<std::unique_ptr<Collator>> collators_;
  std::vector<std::jthread> threads_;
};

}  // namespace keyw
