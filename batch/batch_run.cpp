#include "batch/batch_run.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <exception>
#include <istream>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <ostream>
#include <thread>

#include "analysis/file_analysis.h"
#include "analysis/keyword_selection.h"
#include "analysis/text_form.h"
#include "batch/corpus.h"
#include "batch/json_text.h"
#include "batch/outputs.h"
#include "batch/part_file.h"
#include "batch/terminal_text.h"
#include "batch/tsv_text.h"
#include "platform/code_page.h"
#include "platform/collation.h"
#include "platform/failure.h"
#include "platform/file_io.h"
#include "platform/folder_listing.h"
#include "search/file_search.h"
#include "search/masks.h"

namespace keyw {

namespace {

// A folder the search passed over, as a message; empty for one that is no loss (a
// folder entered already, through another link).
std::string FolderMessage(std::string_view folder_path, FolderError error, int system_error) {
  if (folder_path.size() > 1 && folder_path.ends_with('/')) folder_path.remove_suffix(1);
  switch (error) {
    case FolderError::kNotFound:
    case FolderError::kAccessDenied:
    case FolderError::kOpenFailed:
      return "cannot enter folder " + Quoted(folder_path) + ": " + SystemErrorText(system_error);
    case FolderError::kBrokeOff:
      return "cannot list folder " + Quoted(folder_path) + " to its end: " + SystemErrorText(system_error);
    case FolderError::kAlreadyEntered:
      break;
  }
  return "";
}

// The one-line progress display on a terminal: "done/found path", redrawn in place and
// at most ten times a second. Called from every analysing thread.
class ProgressLine {
 public:
  ProgressLine(std::ostream& err, bool enabled) : err_(err), enabled_(enabled) {}
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() { Clear(); }

  void Searching(size_t found) {
    if (!enabled_ || !Due()) return;
    Draw("searching: " + std::to_string(found) + " found");
  }

  void Analysed(size_t done, size_t total, std::string_view path) {
    if (!enabled_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Due() && done != total) return;
    Draw(std::to_string(done) + "/" + std::to_string(total) + " " + Shown(path));
  }

  void Clear() {
    if (!enabled_ || !drawn_) return;
    err_ << "\r\x1b[K";
    err_.flush();
    drawn_ = false;
  }

 private:
  static constexpr auto kInterval = std::chrono::milliseconds(100);
  static constexpr size_t kShownPathBytes = 60;

  bool Due() {
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - last_ < kInterval) return false;
    last_ = now;
    return true;
  }

  // A file name may hold escape sequences; they must not reach the terminal. Long
  // paths keep their end, where the file's own name is.
  static std::string Shown(std::string_view path) {
    if (path.size() > kShownPathBytes) {
      path = path.substr(path.size() - kShownPathBytes);
      // Start on a whole UTF-8 character rather than on one's continuation bytes.
      while (!path.empty() && (static_cast<unsigned char>(path.front()) & 0xC0) == 0x80) path.remove_prefix(1);
    }
    return ForTerminal(path, CodePage::Current());
  }

  void Draw(const std::string& text) {
    err_ << "\r\x1b[K" << text;
    err_.flush();
    drawn_ = true;
  }

  std::ostream& err_;
  const bool enabled_;
  std::mutex mutex_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_;
};

// What the report and the JSON account need of one file, kept so that files analysed
// out of order can be written in order of finding.
struct FileResult {
  std::string report_line;
  std::string frequent_words_added;
  std::string json;  // the file's JSON object, with --json only
  std::string tsv;   // the file's keyword rows, with --tsv only
  long long word_count = 0;
  long long distinct_words = 0;  // with --corpus or --html only
  std::string failure;
  bool failed = false;
  std::string left_out;  // why the page gave no words although it was found
};

// What the run writes besides the report, and so what each file's analysis must keep.
struct Wanted {
  bool json = false;
  bool tsv = false;
  bool word_counts = false;  // for the corpus list and the report page
  bool keep_going = false;

  // A part holds everything that any output of the merge may need.
  explicit Wanted(const BatchOptions& options)
      : json(options.json.has_value() || options.part.has_value()),
        tsv(options.tsv.has_value() || options.part.has_value()),
        word_counts(options.corpus.has_value() || options.html.has_value() || options.part.has_value()),
        keep_going(options.keep_going) {}
};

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

// Analyses files[i] for every i on `jobs` threads. Results keep the order of files;
// after a failure no file behind it is started (unless wanted.keep_going), so the first
// failing file in order is found exactly as one thread would find it. The words of every
// file that did not fail are added to corpus. With outputs, each file's result is
// applied to them in order as soon as every file before it is done: the first failing
// file ends that (with keep_going, a failed file is passed over).
std::vector<FileResult> AnalyseAll(const std::vector<std::string>& files, unsigned jobs, const Wanted& wanted,
                                   CorpusCounter& corpus, ProgressLine& progress, BatchOutputs* outputs) {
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

  auto work = [&](const Collator& collator, CorpusCounter& counter) {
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
        FileAnalysis analysis = AnalyseFile(files[i], files[i], code_page, collator, options);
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
      } catch (const std::bad_alloc&) {
        result.failed = true;
        result.failure = "Out of memory";
      } catch (const Failure& failure) {
        result.failed = true;
        result.failure = failure.InFull();
      } catch (const std::exception& failure) {
        result.failed = true;
        result.failure = failure.what();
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
  if (threads <= 1) {
    work(Collator::Current(), corpus);
  } else {
    // A collator and a corpus counter serve one thread at a time: every helper gets its
    // own, made here before any thread runs.
    std::vector<std::unique_ptr<Collator>> collators;
    std::vector<CorpusCounter> counters(threads - 1);
    for (size_t t = 1; t < threads; ++t) collators.push_back(Collator::Current().Clone());
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t) {
      helpers.emplace_back(work, std::cref(*collators[t - 1]), std::ref(counters[t - 1]));
    }
    work(Collator::Current(), corpus);
    for (std::thread& helper : helpers) helper.join();
    for (CorpusCounter& counter : counters) corpus.Merge(counter);
  }
  return results;
}

unsigned DefaultJobs() {
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware == 0 ? 1 : hardware;
}

// The paths a --files-from list names: each ends with the separator (NUL with -0, else
// a line break), the last one may go without. An empty path is refused.
std::vector<std::string> SplitFileList(std::string_view list, char separator, std::string_view name) {
  std::vector<std::string> files;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(separator, start);
    if (end == std::string_view::npos) end = list.size();
    if (end == start) {
      throw Failure("File list " + Quoted(name) + " holds an empty path (entry " + std::to_string(files.size() + 1) +
                    ")" + (separator == '\n' ? "; are its paths NUL-separated (-0)?" : ""));
    }
    files.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  return files;
}

std::string ReadFileList(const std::string& name, std::istream* in) {
  if (name != kStandardOutput) return ReadWholeFile(name);
  if (in == nullptr) throw Failure("Cannot read the file list from standard input");
  errno = 0;
  std::string list((std::istreambuf_iterator<char>(*in)), std::istreambuf_iterator<char>());
  if (in->bad()) throw Failure("Cannot read standard input: " + SystemErrorText(errno == 0 ? EIO : errno));
  return list;
}

}  // namespace

int RunBatch(const BatchOptions& options, BatchStreams streams) {
  // The window searches a missing folder without a word and lists nothing; here an
  // empty report for a mistyped name would look like success, so it is refused. With
  // --files-from the folder is not searched.
  if (!options.files_from) {
    const PathStatus folder = LookUpPath(options.folder);
    if (folder.error == ENOENT) {
      PrintMessage(streams, "no such folder: " + options.folder);
      return kBatchUsage;
    }
    if (folder.error != 0) {
      PrintMessage(streams, "cannot enter folder " + Quoted(options.folder) + ": " + SystemErrorText(folder.error));
      return kBatchUsage;
    }
    if (!folder.is_folder) {
      PrintMessage(streams, "not a folder: " + options.folder);
      return kBatchUsage;
    }
  }
  if (!options.list && !options.part && !OutputsDistinct(options, streams)) return kBatchUsage;

  ProgressLine progress(streams.err, streams.err_is_terminal && !options.quiet);
  std::vector<std::string> files;
  // Input passed over, in order: folders as the search meets them, then pages and the
  // files --keep-going left out, in order of the files. Each is named once, as soon as
  // the step that found it is over, so an output that fails later does not hide them.
  std::vector<PartMessage> left_out;
  std::vector<PartMessage> told;  // every message named, for a part
  bool input_left_out = false;
  size_t files_left_out = 0;  // by --keep-going, so missing from every output
  auto tell_left_out = [&] {
    progress.Clear();
    for (PartMessage& message : left_out) {
      PrintMessage(streams, message.text);
      told.push_back(std::move(message));
    }
    input_left_out = input_left_out || !left_out.empty();
    left_out.clear();
  };
  try {
    if (options.files_from) {
      files = SplitFileList(ReadFileList(*options.files_from, streams.in), options.null_separated ? '\0' : '\n',
                            *options.files_from);
    } else {
      FileSearch search;
      search.SetRootDirectory(options.folder);
      search.SetFileMasks(SplitMasks(options.masks));
      const char separator = options.null_separated ? '\0' : '\n';
      search.OnFindFile = [&](std::string_view found) {
        // The window trims a found path before it lists it; every later step uses that.
        std::string path(TrimText(found));
        if (options.list) {
          streams.out << path << separator;
        } else {
          files.push_back(std::move(path));
          progress.Searching(files.size());
        }
      };
      search.OnFolderError = [&](std::string_view folder_path, FolderError error, int system_error) {
        std::string message = FolderMessage(folder_path, error, system_error);
        if (!message.empty()) left_out.push_back(PartMessage{false, std::move(message)});
      };
      search.Search();
    }
    if (options.list) {
      errno = 0;
      streams.out.flush();
      if (!streams.out) throw Failure("Cannot write standard output: " + SystemErrorText(errno == 0 ? EIO : errno));
      tell_left_out();
      return input_left_out ? kBatchInputLeftOut : kBatchDone;
    }

    // Byte order of the paths gives the same report for the same tree on any machine.
    if (options.sort) std::sort(files.begin(), files.end());

    const unsigned jobs = options.jobs == 0 ? DefaultJobs() : options.jobs;
    const Wanted wanted(options);
    CorpusCounter corpus_counter;
    // A part keeps every result to the end; the outputs take each as it is done.
    std::optional<BatchOutputs> outputs;
    if (!options.part) outputs.emplace(options, streams.out);
    std::vector<FileResult> results =
        AnalyseAll(files, jobs, wanted, corpus_counter, progress, outputs ? &*outputs : nullptr);
    progress.Clear();
    for (size_t i = 0; i < results.size(); ++i) {
      const FileResult& result = results[i];
      if (!result.left_out.empty()) {
        left_out.push_back(PartMessage{false, "cannot read page " + Quoted(files[i]) + ": " + result.left_out});
      }
      if (!result.failed) continue;
      if (!options.keep_going) {
        tell_left_out();
        throw Failure(result.failure);
      }
      left_out.push_back(PartMessage{true, FailureMessage(result.failure)});
      ++files_left_out;
    }
    tell_left_out();

    if (options.part) {
      Part part;
      part.code_page = CodePage::Current().Name();
      part.locale = Collator::LocaleFromEnvironment();
      part.collation = Collator::Current().KeysVersion();
      part.folder = options.folder;
      part.masks = options.masks;
      part.messages = std::move(told);
      part.files.reserve(results.size());
      for (size_t i = 0; i < results.size(); ++i) {
        FileResult& result = results[i];
        if (result.failed) continue;
        part.files.push_back(PartFile{files[i], std::move(result.report_line), std::move(result.frequent_words_added),
                                      std::move(result.json), std::move(result.tsv), result.word_count,
                                      result.distinct_words});
      }
      results.clear();
      part.corpus = corpus_counter.TakeOrdered(&part.corpus_keys);
      WriteOutput(*options.part, EncodePart(part), streams.out);
    } else {
      results.clear();
      outputs->TakeCorpus(corpus_counter);
      outputs->Finish(files_left_out);
    }
  } catch (const std::bad_alloc&) {
    progress.Clear();
    PrintFailure(streams, "Out of memory");
    return kBatchFailed;
  } catch (const Failure& failure) {
    progress.Clear();
    PrintFailure(streams, failure.InFull());
    return kBatchFailed;
  } catch (const std::exception& failure) {
    progress.Clear();
    PrintFailure(streams, failure.what());
    return kBatchFailed;
  }
  return FinishedStatus(streams, files_left_out, input_left_out);
}

}  // namespace keyw
