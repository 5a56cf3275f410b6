#include "batch/parallel_analysis.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "analysis/file_analysis.h"
#include "analysis/keyword_selection.h"
#include "analysis/visible_text.h"
#include "batch/json_text.h"
#include "batch/messages.h"
#include "batch/part_file.h"
#include "batch/tsv_text.h"
#include "platform/code_page.h"
#include "platform/collation.h"
#include "platform/file_reading.h"
#include "platform/paths.h"
#include "platform/unicode_words.h"

namespace keyw {

namespace {

// Hands a file's result to the outputs as the view a part's record gives of a file, and
// lets its texts go.
void AddToOutputs(BatchOutputs& outputs, std::string_view path, FileResult& result) noexcept {
  outputs.AddFile(PartFileView{path, result.report_line, result.frequent_words_added, result.json, result.tsv,
                               result.word_count, result.distinct_words});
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

// Whether text is well-formed UTF-8 (no overlong forms, no surrogates, nothing past
// U+10FFFF): then the code page's decoding would give the same bytes back. Eight ASCII
// bytes at a time, since most of a page is ASCII.
bool IsValidUtf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  size_t i = 0;
  while (i < size) {
    if (i + 8 <= size) {
      uint64_t block;
      std::memcpy(&block, bytes + i, 8);
      if ((block & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    const unsigned char c = bytes[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t length;
    char32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + length > size) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (bytes[i + k] & 0x3F);
    }
    if ((length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
      return false;
    }
    i += length;
  }
  return true;
}

// One thread's means of counting the visible words of its files.
class VisibleWordsReader {
 public:
  explicit VisibleWordsReader(const CodePage& code_page)
      : code_page_(code_page), words_(Collator::LocaleFromEnvironment()) {}

  // Forgets the last file's words.
  void Start() { file_.Clear(); }
  // Counts the words of one file's bytes (in the code page): its visible text, or the
  // whole of a *.txt file.
  void Read(std::string_view path, std::string_view bytes) {
    // A UTF-8 page that is valid UTF-8 is its own UTF-8; only others are decoded.
    const std::string_view utf8 =
        code_page_.IsUtf8() && IsValidUtf8(bytes) ? bytes : code_page_.AsUtf8(bytes, decoded_);
    text_.clear();
    std::string_view text = utf8;
    if (!IsPlainTextName(path)) {
      AppendVisibleText(utf8, text_);
      text = text_;
    }
    file_.Clear();
    words_.ForEachWord(text, [&](std::string_view word) { file_.Add(word); });
    // A large page's text gives its room back rather than holding it for the rest.
    if (decoded_.capacity() > (size_t{4} << 20)) std::string().swap(decoded_);
    if (text_.capacity() > (size_t{4} << 20)) std::string().swap(text_);
  }

 private:
  const CodePage& code_page_;
  UnicodeWords words_;
  FileWordCounts file_;
  std::string decoded_;
  std::string text_;

 public:
  // Adds the words counted since Start.
  void AddTo(VisibleCorpus& visible) const { visible.AddFile(file_); }
};

}  // namespace

std::vector<FileResult> AnalyseAll(const std::vector<std::string>& files, unsigned jobs, const Wanted& wanted,
                                   CorpusCounter& corpus, VisibleCorpus& visible, ProgressLine& progress,
                                   BatchOutputs* outputs) {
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

  // ICU's word rules are opened for every thread here, before any runs: one that cannot
  // be opened fails the run at once.
  const size_t threads = std::min<size_t>(jobs, files.size());
  std::vector<std::unique_ptr<VisibleWordsReader>> readers;
  if (wanted.visible_words) {
    for (size_t t = 0; t < std::max<size_t>(threads, 1); ++t) {
      readers.push_back(std::make_unique<VisibleWordsReader>(code_page));
    }
  }
  auto work = [&](const Collator& collator, CorpusCounter& counter, VisibleCorpus& visible_counter,
                  VisibleWordsReader* reader) {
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
        const std::function<void(std::string_view)> read_visible = [&](std::string_view bytes) {
          reader->Read(files[i], bytes);
        };
        if (reader != nullptr) {
          reader->Start();
          options.also_read = &read_visible;
        }
        FileAnalysis analysis = AnalyseFile(files[i], files[i], code_page, collator, options);
        if (wanted.json) result.json = FileJson(files[i], analysis, code_page);
        if (wanted.tsv) {
          AppendKeywordRowsTsv(result.tsv, files[i], OrderedKeywordRows(analysis.table1, analysis.table2, collator),
                               code_page);
        }
        // Added with the rest of the file's share, once nothing of it can fail any more.
        if (reader != nullptr) reader->AddTo(visible_counter);
        result.word_count = analysis.word_count;
        if (analysis.counted_words) {
          result.distinct_words = static_cast<long long>(analysis.counted_words->InFirstOccurrenceOrder().size());
          if (!wanted.visible_words) counter.AddFile(*analysis.counted_words, collator);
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

  auto reader_of = [&](size_t thread) { return readers.empty() ? nullptr : readers[thread].get(); };
  if (threads <= 1) {
    work(Collator::Current(), corpus, visible, reader_of(0));
  } else {
    // A collator and a corpus counter serve one thread at a time: every helper gets its
    // own, made here before any thread runs.
    std::vector<std::unique_ptr<Collator>> collators;
    std::vector<CorpusCounter> counters(threads - 1);
    std::vector<VisibleCorpus> visible_counters(threads - 1);
    for (size_t t = 1; t < threads; ++t) collators.push_back(Collator::Current().Clone());
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t) {
      helpers.emplace_back(work, std::cref(*collators[t - 1]), std::ref(counters[t - 1]),
                           std::ref(visible_counters[t - 1]), reader_of(t));
    }
    work(Collator::Current(), corpus, visible, reader_of(0));
    for (std::thread& helper : helpers) helper.join();
    for (CorpusCounter& counter : counters) corpus.Merge(counter);
    for (VisibleCorpus& counter : visible_counters) visible.Merge(counter);
  }
  return results;
}

}  // namespace keyw
