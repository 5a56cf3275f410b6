#include "analysis/files_analysed_ahead.h"

#include "platform/collation.h"
#include "platform/paths.h"

namespace keyw {

FilesAnalysedAhead::FilesAnalysedAhead(std::vector<std::string> paths, const CodePage& code_page,
                                       const Collator& collator, unsigned threads, unsigned ahead_per_thread,
                                       AnalysisOptions options, size_t bytes_kept_for_range)
    : paths_(std::move(paths)),
      code_page_(code_page),
      options_(options),
      window_(static_cast<size_t>(std::max(1u, threads)) * std::max(1u, ahead_per_thread)),
      bytes_kept_for_range_(bytes_kept_for_range) {
  const size_t count = std::min<size_t>(std::max(1u, threads), paths_.size());
  // A collator serves one thread at a time: every thread gets a clone, made here.
  for (size_t t = 0; t < count; ++t) collators_.push_back(collator.Clone());
  for (size_t t = 0; t < count; ++t) threads_.emplace_back([this, t] { Work(*collators_[t]); });
}

FilesAnalysedAhead::~FilesAnalysedAhead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  room_.notify_all();
  threads_.clear();  // joins
}

void FilesAnalysedAhead::Work(const Collator& collator) {
  for (;;) {
    size_t i;
    {
      std::unique_lock lock(mutex_);
      room_.wait(lock, [&] { return stopping_ || next_ >= paths_.size() || next_ < taken_ + window_; });
      if (stopping_ || next_ >= paths_.size() || next_ > failed_at_) return;
      i = next_++;
    }
    // Pages start in list order, as many at once as their sizes allow (as in keyw-batch):
    // two large pages are never analysed side by side.
    const PathStatus page = LookUpPath(paths_[i]);
    const uint64_t room = admission_.Enter(i, page.is_regular ? page.size : 0);
    struct Leaving {
      PageAdmission& admission;
      uint64_t room;
      ~Leaving() { admission.Leave(room); }
    } leaving{admission_, room};
    Done done;
    try {
      AnalysisOptions options = options_;
      options.looked_up = &page;
      done.analysis = AnalyseFile(paths_[i], paths_[i], code_page_, collator, options);
      FileAnalysis& analysis = done.analysis;
      if (analysis.measure_selection_range && !KeepForRange(analysis.bytes_kept_for_range)) {
        analysis.selection_range = analysis.measure_selection_range(collator);
        analysis.measure_selection_range = nullptr;
        analysis.bytes_kept_for_range = 0;
      }
    } catch (...) {
      done.failure = std::current_exception();
      done.analysis.bytes_kept_for_range = 0;  // nothing was kept
    }
    bool wake;
    {
      std::lock_guard lock(mutex_);
      const bool failed = done.failure != nullptr;
      if (failed && i < failed_at_) failed_at_ = i;
      done_.emplace(i, std::move(done));
      // The consumer is woken for a few files at a time, not for each: a wake-up costs
      // more than applying a small file's result.
      size_t ready = 0;
      while (done_.contains(taken_ + ready)) ++ready;
      // No more files start once every file is started or one before them failed.
      wake = ready >= std::min(kWakeBatch, window_) || failed || next_ >= paths_.size() || next_ > failed_at_;
    }
    if (wake) ready_.notify_all();
  }
}

bool FilesAnalysedAhead::KeepForRange(size_t bytes) {
  std::lock_guard lock(mutex_);
  if (kept_for_range_ + bytes > bytes_kept_for_range_) return false;
  kept_for_range_ += bytes;
  return true;
}

std::optional<FileAnalysis> FilesAnalysedAhead::TakeNext(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  const size_t i = taken_;
  if (!ready_.wait_for(lock, wait, [&] { return done_.contains(i); })) return std::nullopt;
  auto node = done_.extract(i);
  kept_for_range_ -= node.mapped().analysis.bytes_kept_for_range;
  ++taken_;
  const bool wake = taken_ + window_ - std::min(next_, taken_ + window_) >= std::min(kWakeBatch, window_);
  lock.unlock();
  if (wake) room_.notify_all();
  if (node.mapped().failure) std::rethrow_exception(node.mapped().failure);
  return std::move(node.mapped().analysis);
}

}  // namespace keyw
