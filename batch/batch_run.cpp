#include "batch/batch_run.h"

#include <algorithm>
#include <cerrno>
#include <istream>
#include <iterator>
#include <optional>
#include <ostream>
#include <thread>

#include "analysis/text_form.h"
#include "batch/corpus.h"
#include "batch/outputs.h"
#include "batch/parallel_analysis.h"
#include "batch/part_file.h"
#include "batch/progress_line.h"
#include "batch/stop_words.h"
#include "batch/visible_corpus.h"
#include "platform/code_page.h"
#include "platform/collation.h"
#include "platform/failure.h"
#include "platform/file_reading.h"
#include "platform/file_replacing.h"
#include "platform/folder_listing.h"
#include "platform/paths.h"
#include "platform/unicode_words.h"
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

const Collator& VisibleWordsCollator() {
  static const std::unique_ptr<CodePage> utf8 = CodePage::ForName("UTF-8");
  static const Collator collator(Collator::LocaleFromEnvironment(), *utf8);
  return collator;
}

std::optional<StopWords> ReadStopWordsOption(const BatchOptions& options) {
  if (!options.stop_words) return std::nullopt;
  UnicodeWords words(Collator::LocaleFromEnvironment());
  return ReadStopWords(*options.stop_words, words);
}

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
    // A stop list that cannot be read ends the run before any work.
    const std::optional<StopWords> stop_words = ReadStopWordsOption(options);
    if (options.files_from) {
      files = SplitFileList(ReadFileList(*options.files_from, streams.in), options.null_separated ? '\0' : '\n',
                            *options.files_from);
    } else {
      FileSearch search;
      search.SetRootDirectory(options.folder);
      search.SetFileMasks(SplitMasks(options.masks));
      const char separator = options.null_separated ? '\0' : '\n';
      search.OnFindFile = [&](std::string_view found) {
        // Listed exactly as found, as the window lists it: a name may end in blanks or
        // control bytes, and without them it would name another file, or none.
        std::string path(found);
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
    VisibleCorpus visible;
    // A part keeps every result to the end; the outputs take each as it is done.
    std::optional<BatchOutputs> outputs;
    if (!options.part) outputs.emplace(options, streams.out);
    std::vector<FileResult> results =
        AnalyseAll(files, jobs, wanted, corpus_counter, visible, progress, outputs ? &*outputs : nullptr);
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
      if (options.visible_words) {
        visible.AddTotalsTo(corpus_counter, VisibleWordsCollator());
        part.visible_words = true;
        part.corpus_words = visible.Words();
      }
      part.corpus = corpus_counter.TakeOrdered(&part.corpus_keys);
      if (options.visible_words) {
        part.postings.reserve(part.corpus.size());
        for (const CorpusWord& word : part.corpus) part.postings.push_back(visible.PostingsBytes(word.word));
      }
      WriteOutput(*options.part, EncodePart(part), streams.out);
    } else {
      results.clear();
      if (options.visible_words && outputs->NeedsCorpus()) {
        visible.AddTotalsTo(corpus_counter, VisibleWordsCollator());
        outputs->TakeCorpus(corpus_counter, &visible, stop_words ? &*stop_words : nullptr);
      } else {
        outputs->TakeCorpus(corpus_counter);
      }
      outputs->Finish(files_left_out);
    }
  } catch (...) {
    progress.Clear();
    PrintFailure(streams, CaughtFailure());
    return kBatchFailed;
  }
  return FinishedStatus(streams, files_left_out, input_left_out);
}

}  // namespace keyw
