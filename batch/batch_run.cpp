#include "batch/batch_run.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <climits>
#include <memory>
#include <mutex>
#include <new>
#include <ostream>
#include <thread>

#include "analysis/file_analysis.h"
#include "analysis/line_list.h"
#include "analysis/report.h"
#include "analysis/text_form.h"
#include "batch/json_text.h"
#include "batch/terminal_text.h"
#include "platform/code_page.h"
#include "platform/collation.h"
#include "platform/failure.h"
#include "platform/file_io.h"
#include "platform/folder_listing.h"
#include "search/file_search.h"
#include "search/masks.h"

#ifndef KEYW_VERSION
#define KEYW_VERSION "0"
#endif

namespace keyw {

namespace {

constexpr std::string_view kProgram = "keyw-batch";
constexpr std::string_view kUsageLine =
    "Usage: keyw-batch [--masks TEXT] [--output FILE] [--json FILE] [--list] [--quiet] [--jobs N] FOLDER\n";

// The window's error box ends a message with "." unless its last byte already is "."
// or below; the command prints the same text.
std::string WithFinalStop(std::string message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  return message;
}

// One message line on standard error. On a terminal, control characters and bidi
// overrides in it (from file names) are escaped; into a file or a pipe it goes as is.
void PrintMessage(const BatchStreams& streams, std::string_view message) {
  const std::string line = std::string(kProgram) + ": " + std::string(message);
  streams.err << (streams.err_is_terminal ? ForTerminal(line, CodePage::Current()) : line) << '\n';
  streams.err.flush();
}

void PrintFailure(const BatchStreams& streams, std::string_view message) {
  PrintMessage(streams, WithFinalStop(std::string(message)));
}

std::string Quoted(std::string_view path) { return "\"" + std::string(path) + "\""; }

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
  std::string failure;
  bool failed = false;
  std::string left_out;  // why the page gave no words although it was found
};

void AppendJsonRows(std::string& out, std::vector<TableRow> rows, const CodePage& code_page) {
  SortRowsByCaption(rows);
  out += '[';
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out += ", ";
    // A caption is the count in decimal digits, so it stands as a JSON number.
    out += "{\"count\": ";
    out += rows[i].caption;
    out += ", \"word\": ";
    AppendJsonString(out, rows[i].word, code_page);
    out += '}';
  }
  out += ']';
}

std::string FileJson(std::string_view path, const FileAnalysis& analysis, const CodePage& code_page) {
  std::string out = "    {\"path\": ";
  AppendJsonString(out, path, code_page);
  out += ",\n     \"table1\": ";
  AppendJsonRows(out, analysis.table1, code_page);
  out += ",\n     \"table2\": ";
  AppendJsonRows(out, analysis.table2, code_page);
  out += ",\n     \"report_line\": ";
  AppendJsonString(out, analysis.report_line, code_page);
  out += '}';
  return out;
}

std::string WholeJson(const std::vector<FileResult>& results, std::string_view frequent_words,
                      const CodePage& code_page) {
  size_t size = 64 + frequent_words.size() * 2;
  for (const FileResult& result : results) size += result.json.size() + 2;
  std::string out;
  out.reserve(size);
  out += "{\n  \"files\": [";
  for (size_t i = 0; i < results.size(); ++i) {
    out += i == 0 ? "\n" : ",\n";
    out += results[i].json;
  }
  out += results.empty() ? "],\n" : "\n  ],\n";
  // The frequent words line holds ",word" per word, and no word holds ",".
  out += "  \"frequent_words\": [";
  bool first = true;
  size_t start = 0;
  while (start < frequent_words.size()) {
    const size_t comma = frequent_words.find(',', start);
    const size_t end = comma == std::string_view::npos ? frequent_words.size() : comma;
    if (end > start) {
      if (!first) out += ", ";
      AppendJsonString(out, frequent_words.substr(start, end - start), code_page);
      first = false;
    }
    start = end + 1;
  }
  out += "]\n}\n";
  return out;
}

void WriteOutput(const std::string& target, std::string_view bytes, std::ostream& out) {
  if (target == kStandardOutput) {
    errno = 0;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) throw Failure("Cannot write standard output: " + SystemErrorText(errno == 0 ? EIO : errno));
  } else {
    WriteFileReplacing(target, bytes);
  }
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
// after a failure no file behind it is started, so the first failing file in order is
// found exactly as one thread would find it.
std::vector<FileResult> AnalyseAll(const std::vector<std::string>& files, unsigned jobs, bool want_json,
                                   ProgressLine& progress) {
  const CodePage& code_page = CodePage::Current();
  std::vector<FileResult> results(files.size());
  std::atomic<size_t> next{0};
  std::atomic<size_t> done{0};
  std::atomic<size_t> first_failure{SIZE_MAX};
  PageAdmission admission;

  auto work = [&](const Collator& collator) {
    for (;;) {
      const size_t i = next.fetch_add(1);
      if (i >= files.size()) return;
      if (i > first_failure.load()) {
        admission.Leave(admission.Enter(i, 0));
        continue;
      }
      const PathStatus page = LookUpPath(files[i]);
      const uint64_t room = admission.Enter(i, page.is_regular ? page.size : 0);
      FileResult& result = results[i];
      try {
        FileAnalysis analysis = AnalyseFile(files[i], files[i], code_page, collator);
        if (want_json) result.json = FileJson(files[i], analysis, code_page);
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
      progress.Analysed(done.fetch_add(1) + 1, files.size(), files[i]);
    }
  };

  const size_t threads = std::min<size_t>(jobs, files.size());
  if (threads <= 1) {
    work(Collator::Current());
  } else {
    // A collator serves one thread at a time: every helper gets a clone, made here
    // before any thread runs.
    std::vector<std::unique_ptr<Collator>> collators;
    for (size_t t = 1; t < threads; ++t) collators.push_back(Collator::Current().Clone());
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t) helpers.emplace_back(work, std::cref(*collators[t - 1]));
    work(Collator::Current());
    for (std::thread& helper : helpers) helper.join();
  }
  return results;
}

unsigned DefaultJobs() {
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware == 0 ? 1 : hardware;
}

}  // namespace

std::string UsageText() {
  return std::string(kUsageLine) +
         "\n"
         "Searches FOLDER and its subfolders for files whose names match the masks,\n"
         "analyses every found file in order of finding and writes the keyword report.\n"
         "\n"
         "  --masks TEXT   masks separated by \";\" (default \"*.htm;*html;*.txt\")\n"
         "  --output FILE  the keyword report (default ~/keyw.txt; \"-\": standard output)\n"
         "  --json FILE    also write every file's word tables as JSON (\"-\": standard output)\n"
         "  --list         only search, and print the found paths one per line\n"
         "  --quiet        no progress line on standard error\n"
         "  --jobs N       analyse on N threads (default: one per processor)\n"
         "  --help         print this help and exit\n"
         "  --version      print the version and exit\n"
         "\n"
         "Exit status: 0 done, 1 a file or an output failed (no report written),\n"
         "2 bad usage or FOLDER is no folder, 3 done but input was left out (a folder\n"
         "that could not be entered, a page gone by the time it was analysed; each is\n"
         "named on standard error).\n";
}

CommandLine ParseCommandLine(const std::vector<std::string_view>& args) {
  CommandLine line;
  BatchOptions& options = line.options;
  auto usage_error = [&line](std::string error) {
    line.action = CommandLine::Action::kUsageError;
    line.error = std::move(error);
    return line;
  };
  std::vector<std::string_view> positional;
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (options_ended || arg == "-" || !arg.starts_with("-")) {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    // Options without a value refuse one given with "=".
    if (const size_t eq = arg.find('='); eq != std::string_view::npos) {
      const std::string_view name = arg.substr(0, eq);
      if (name == "--help" || name == "--version" || name == "--list" || name == "--quiet") {
        return usage_error("option " + std::string(name) + " takes no value");
      }
    }
    if (arg == "--help" || arg == "-h") {
      line.action = CommandLine::Action::kHelp;
      return line;
    }
    if (arg == "--version") {
      line.action = CommandLine::Action::kVersion;
      return line;
    }
    if (arg == "--list") {
      options.list = true;
      continue;
    }
    if (arg == "--quiet") {
      options.quiet = true;
      continue;
    }
    // Options with a value: "--name VALUE" or "--name=VALUE".
    std::string_view name = arg;
    std::optional<std::string_view> value;
    if (const size_t eq = arg.find('='); eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    if (name != "--masks" && name != "--output" && name != "--json" && name != "--jobs") {
      return usage_error("unknown option: " + std::string(name));
    }
    if (!value) {
      if (i + 1 >= args.size()) return usage_error("option " + std::string(name) + " needs a value");
      value = args[++i];
    }
    if (name == "--masks") {
      options.masks = std::string(*value);
    } else if (name == "--output") {
      if (value->empty()) return usage_error("option --output needs a file name");
      options.output = std::string(*value);
    } else if (name == "--json") {
      if (value->empty()) return usage_error("option --json needs a file name");
      options.json = std::string(*value);
    } else {
      unsigned jobs = 0;
      const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), jobs);
      if (error != std::errc() || end != value->data() + value->size() || jobs == 0 || jobs > 1024) {
        return usage_error("option --jobs needs a number from 1 to 1024");
      }
      options.jobs = jobs;
    }
  }
  if (positional.empty()) return usage_error("missing FOLDER");
  if (positional.size() > 1) return usage_error("extra argument: " + std::string(positional[1]));
  options.folder = std::string(positional[0]);
  if (options.list && (options.output || options.json)) {
    return usage_error("--list cannot be combined with --output or --json");
  }
  if (options.output && options.json && *options.output == kStandardOutput && *options.json == kStandardOutput) {
    return usage_error("--output and --json cannot both be standard output");
  }
  // The window finds a blank mask only when a file reaches it; here it would end the
  // run after a part of the tree, depending on the order of the files.
  const LineList masks = SplitMasks(options.masks);
  for (size_t i = 0; i < masks.Count(); ++i) {
    if (masks[i].empty()) return usage_error("Search string cannot be blank.");
  }
  return line;
}

namespace {

// True when the two outputs name the same file: the same path as text, or the same
// file on disk (through a link or another spelling).
bool SameFile(const std::string& a, const std::string& b) {
  if (a == kStandardOutput || b == kStandardOutput) return false;
  if (AbsolutePath(a) == AbsolutePath(b)) return true;
  const PathStatus sa = LookUpPath(a);
  const PathStatus sb = LookUpPath(b);
  return sa.error == 0 && sb.error == 0 && sa.device == sb.device && sa.inode == sb.inode;
}

}  // namespace

int RunBatch(const BatchOptions& options, BatchStreams streams) {
  // The window searches a missing folder without a word and lists nothing; here an
  // empty report for a mistyped name would look like success, so it is refused.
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
  if (options.output && options.json && SameFile(*options.output, *options.json)) {
    PrintMessage(streams, "--output and --json name the same file: " + *options.json);
    return kBatchUsage;
  }

  ProgressLine progress(streams.err, streams.err_is_terminal && !options.quiet);
  std::vector<std::string> files;
  // Input passed over, in order: folders as the search meets them, then pages.
  std::vector<std::string> left_out;
  auto tell_left_out = [&] {
    progress.Clear();
    for (const std::string& message : left_out) PrintMessage(streams, message);
    return left_out.empty() ? kBatchDone : kBatchInputLeftOut;
  };
  try {
    FileSearch search;
    search.SetRootDirectory(options.folder);
    search.SetFileMasks(SplitMasks(options.masks));
    search.OnFindFile = [&](std::string_view found) {
      // The window trims a found path before it lists it; every later step uses that.
      std::string path(TrimText(found));
      if (options.list) {
        streams.out << path << '\n';
      } else {
        files.push_back(std::move(path));
        progress.Searching(files.size());
      }
    };
    search.OnFolderError = [&](std::string_view folder_path, FolderError error, int system_error) {
      std::string message = FolderMessage(folder_path, error, system_error);
      if (!message.empty()) left_out.push_back(std::move(message));
    };
    search.Search();
    if (options.list) {
      errno = 0;
      streams.out.flush();
      if (!streams.out) throw Failure("Cannot write standard output: " + SystemErrorText(errno == 0 ? EIO : errno));
      return tell_left_out();
    }

    const unsigned jobs = options.jobs == 0 ? DefaultJobs() : options.jobs;
    const std::vector<FileResult> results = AnalyseAll(files, jobs, options.json.has_value(), progress);
    progress.Clear();
    for (size_t i = 0; i < results.size(); ++i) {
      if (!results[i].left_out.empty()) left_out.push_back("cannot read page " + Quoted(files[i]) + ": " + results[i].left_out);
    }
    for (const FileResult& result : results) {
      if (result.failed) {
        tell_left_out();
        throw Failure(result.failure);
      }
    }

    LineList report;
    std::string frequent_words;
    for (const FileResult& result : results) {
      report.Append(result.report_line);
      frequent_words += result.frequent_words_added;
    }
    AppendReportEnding(report, frequent_words);

    // The account first: when it cannot be written, no report is either.
    if (options.json) WriteOutput(*options.json, WholeJson(results, frequent_words, CodePage::Current()), streams.out);
    WriteOutput(options.output.value_or(ReportFilePath()), report.Text(), streams.out);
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
  return tell_left_out();
}

int BatchMain(const std::vector<std::string_view>& args, BatchStreams streams) {
  const CommandLine line = ParseCommandLine(args);
  switch (line.action) {
    case CommandLine::Action::kHelp:
      streams.out << UsageText();
      streams.out.flush();
      return streams.out ? kBatchDone : kBatchFailed;
    case CommandLine::Action::kVersion:
      streams.out << kProgram << ' ' << KEYW_VERSION << '\n';
      streams.out.flush();
      return streams.out ? kBatchDone : kBatchFailed;
    case CommandLine::Action::kUsageError:
      PrintMessage(streams, line.error);
      streams.err << kUsageLine << "Try 'keyw-batch --help' for more information.\n";
      return kBatchUsage;
    case CommandLine::Action::kRun:
      break;
  }
  return RunBatch(line.options, streams);
}

}  // namespace keyw
