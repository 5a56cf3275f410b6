#include "batch/batch_run.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <istream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>

#include "analysis/text_form.h"
#include "batch/archive_pages.h"
#include "batch/corpus.h"
#include "batch/outputs.h"
#include "batch/parallel_analysis.h"
#include "batch/part_file.h"
#include "batch/progress_line.h"
#include "batch/stop_words.h"
#include "batch/terminal_text.h"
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

// One path of --list: as found, to a file or a pipe; on a terminal with what it would
// take as commands escaped, as messages are.
void PrintListed(const BatchStreams& streams, std::string_view path, char separator) {
  if (streams.out_is_terminal) {
    streams.out << ForTerminal(path, CodePage::Current()) << separator;
  } else {
    streams.out << path << separator;
  }
}

// The paths of a --files-from list, split as its bytes come: each ends with the separator
// (NUL with -0, else a line break), the last one may go without. A list that cannot be
// one is refused as soon as that shows, so that a device that never ends (/dev/zero) is
// refused at once: an empty path, a path longer than any the system opens, a NUL byte
// in a list of lines.
class FileListSplitter {
 public:
  FileListSplitter(char separator, std::string_view name) : separator_(separator), name_(name) {}

  void Take(std::string_view piece) {
    while (!piece.empty()) {
      const size_t end = piece.find(separator_);
      const std::string_view part = piece.substr(0, end);
      if (separator_ != '\0' && part.find('\0') != std::string_view::npos) {
        Refuse("holds a NUL byte", "; are its paths NUL-separated (-0)?");
      }
      if (current_.size() + part.size() >= PATH_MAX) {
        Refuse("holds a path of more than " + std::to_string(PATH_MAX - 1) + " bytes, longer than any that opens", "");
      }
      current_ += part;
      if (end == std::string_view::npos) return;
      EndEntry();
      piece.remove_prefix(end + 1);
    }
  }

  std::vector<std::string> Finish() {
    if (!current_.empty()) EndEntry();
    return std::move(files_);
  }

 private:
  void EndEntry() {
    if (current_.empty()) Refuse("holds an empty path", separator_ == '\n' ? "; are its paths NUL-separated (-0)?" : "");
    files_.push_back(std::move(current_));
    current_.clear();
  }

  [[noreturn]] void Refuse(const std::string& what, std::string_view hint) const {
    throw Failure("File list " + Quoted(name_) + " " + what + " (entry " + std::to_string(files_.size() + 1) + ")" +
                  std::string(hint));
  }

  char separator_;
  std::string_view name_;
  std::string current_;
  std::vector<std::string> files_;
};

// The paths the --files-from list name names ("-": standard input, in).
std::vector<std::string> ReadFileList(const std::string& name, std::istream* in, char separator) {
  FileListSplitter splitter(separator, name);
  if (name != kStandardOutput) {
    ReadInPieces(name, [&](std::string_view piece) {
      splitter.Take(piece);
      return true;
    });
    return splitter.Finish();
  }
  if (in == nullptr) throw Failure("Cannot read the file list from standard input");
  std::string buffer(size_t{64} << 10, '\0');
  size_t total = 0;
  errno = 0;
  while (*in) {
    in->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const size_t got = static_cast<size_t>(in->gcount());
    total += got;
    if (total > kMaxReadBytes) throw Failure("The file list on standard input holds more than 1 GiB");
    splitter.Take(std::string_view(buffer.data(), got));
  }
  if (in->bad()) throw Failure("Cannot read standard input: " + SystemErrorText(errno == 0 ? EIO : errno));
  return splitter.Finish();
}

}  // namespace

const Collator& VisibleWordsCollator() {
  static const Collator collator(Collator::LocaleFromEnvironment(), CodePage::Utf8());
  return collator;
}

std::optional<StopWords> ReadStopWordsOption(const BatchOptions& options) {
  if (!options.stop_words) return std::nullopt;
  UnicodeWords words(Collator::LocaleFromEnvironment());
  return ReadStopWords(*options.stop_words, words);
}

std::optional<std::string> VisibleKwicWord(std::string_view word, BatchStreams streams) {
  std::string decoded;
  const std::string_view utf8 = CodePage::Current().AsUtf8(word, decoded);
  UnicodeWords words(Collator::LocaleFromEnvironment());
  std::optional<std::string> folded;
  const long long count = words.ForEachWord(utf8, SentenceEnds::kNone, [&](const TextWord& found) {
    if (found.begin == 0 && found.end == utf8.size()) folded = std::string(found.folded);
  });
  if (count != 1 || !folded) {
    PrintMessage(streams, "--kwic " + Quoted(word) + " is not one word as --words visible counts words");
    return std::nullopt;
  }
  return folded;
}

int RunBatch(const BatchOptions& options, BatchStreams streams) {
  // The window searches a missing folder without a word and lists nothing; here an
  // empty report for a mistyped name would look like success, so it is refused. With
  // --files-from or --archive the folder is not searched.
  if (!options.files_from && !options.archive) {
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
  if (!options.list && !OutputsDistinct(options, streams)) return kBatchUsage;
  // Places are looked for among the words the run counts.
  std::optional<std::string> kwic = options.kwic;
  if (kwic && options.visible_words) {
    kwic = VisibleKwicWord(*kwic, streams);
    if (!kwic) return kBatchUsage;
  }

  ProgressLine progress(streams.err, streams.err_is_terminal && !options.quiet);
  std::vector<std::string> files;  // or the archives, with --archive
  // Input passed over, in order: folders as the search meets them, then pages and the
  // files --keep-going left out, in order of the files. Each is named once, as soon as
  // the step that found it is over, so an output that fails later does not hide them.
  std::vector<PartMessage> left_out;
  std::vector<PartMessage> told;  // every message named, for a part
  bool input_left_out = false;
  // By --keep-going, or lost in a damaged archive: missing from every output.
  size_t files_left_out = 0;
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
    if (options.archive && !options.files_from) {
      files = options.archives;
    } else if (options.files_from) {
      files = ReadFileList(*options.files_from, streams.in, options.null_separated ? '\0' : '\n');
    } else {
      FileSearch search;
      search.SetRootDirectory(options.folder);
      search.SetFileMasks(SplitMasks(options.masks));
      const char separator = options.null_separated ? '\0' : '\n';
      search.OnFindFile = [&](std::string_view found) {
        // Listed exactly as found, as the window lists it: a name may end in blanks or
        // control bytes, and without them it would name another file, or none.
        if (options.list && !options.sort) {
          PrintListed(streams, found, separator);
        } else {
          files.emplace_back(found);
          if (!options.list) progress.Searching(files.size());
        }
      };
      search.OnFolderError = [&](std::string_view folder_path, FolderError error, int system_error) {
        std::string message = FolderMessage(folder_path, error, system_error);
        if (!message.empty()) left_out.push_back(PartMessage{false, std::move(message)});
      };
      search.SetWatchForChanges(true);
      search.Search();
      // A folder that changed after it was listed may have had files moved past the
      // search (into a folder listed already), or found twice: the list may not be the
      // tree's, so the run says so and ends with exit 3.
      for (std::string_view folder_path : search.FoldersChangedSinceListed()) {
        if (folder_path.size() > 1 && folder_path.ends_with('/')) folder_path.remove_suffix(1);
        left_out.push_back(PartMessage{false, "the tree changed while it was searched: folder " + Quoted(folder_path) +
                                                  " changed after it was listed"});
      }
    }
    // Byte order of the paths gives the same report for the same tree on any machine.
    // (With --archive the archives are sorted; their pages keep the archive's order.)
    if (options.sort) std::sort(files.begin(), files.end());
    if (options.list) {
      for (const std::string& path : files) PrintListed(streams, path, options.null_separated ? '\0' : '\n');
      errno = 0;
      streams.out.flush();
      if (!streams.out) throw Failure("Cannot write standard output: " + SystemErrorText(errno == 0 ? EIO : errno));
      tell_left_out();
      return input_left_out ? kBatchInputLeftOut : kBatchDone;
    }

    const unsigned jobs = options.jobs == 0 ? DefaultJobs() : options.jobs;
    Wanted wanted(options);
    if (wanted.kwic) wanted.kwic = kwic;
    CorpusCounter corpus_counter;
    VisibleCorpus visible;
    CorpusCounter phrase_counter;
    // A part keeps every result to the end; the outputs take each as it is done.
    std::optional<BatchOutputs> outputs;
    if (!options.part) outputs.emplace(options, streams.out);
    std::unique_ptr<PageSource> pages;
    if (options.archive) {
      pages = std::make_unique<ArchivePages>(std::move(files), options.masks, options.masks_given);
    } else {
      pages = std::make_unique<FileListSource>(std::move(files));
    }
    std::vector<FileResult> results =
        AnalyseAll(*pages, jobs, wanted, corpus_counter, visible, progress, outputs ? &*outputs : nullptr,
                   &phrase_counter);
    pages.reset();
    progress.Clear();
    for (size_t i = 0; i < results.size(); ++i) {
      const FileResult& result = results[i];
      if (result.lost) {
        left_out.push_back(*result.lost);
        if (result.lost->file_left_out) ++files_left_out;
        continue;
      }
      if (!result.left_out.empty()) {
        left_out.push_back(PartMessage{false, "cannot read page " + Quoted(result.path) + ": " + result.left_out});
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
      for (FileResult& result : results) {
        if (result.failed || result.lost) continue;
        part.files.push_back(PartFile{std::move(result.path), std::move(result.report_line),
                                      std::move(result.frequent_words_added), std::move(result.json),
                                      std::move(result.tsv), result.word_count, result.distinct_words,
                                      std::move(result.concordance)});
      }
      results.clear();
      if (options.visible_words) {
        visible.AddTotalsTo(corpus_counter);
        part.visible_words = true;
        part.corpus_words = visible.Words();
      }
      // A merge orders the words and phrases of all its parts itself: a part holds them
      // in an order that needs no collation, the same on every run.
      const OrderedCorpus corpus = corpus_counter.TakeInCountAndByteOrder();
      part.ngrams = wanted.ngrams;
      part.kwic = wanted.kwic;
      const OrderedCorpus phrases = part.ngrams > 0 ? phrase_counter.TakeInCountAndByteOrder() : OrderedCorpus();
      OutputSink sink(*options.part, streams.out);
      WritePart(
          part, corpus, [&](std::string_view piece) { sink.Write(piece); },
          [&](std::string_view word) { return visible.PostingsBytes(word); }, &phrases);
      sink.Commit();
    } else {
      results.clear();
      if (options.visible_words && outputs->NeedsCorpus()) {
        visible.AddTotalsTo(corpus_counter);
        outputs->TakeCorpus(corpus_counter, VisibleWordsCollator(), &visible, stop_words ? &*stop_words : nullptr);
      } else {
        outputs->TakeCorpus(corpus_counter, Collator::Current());
      }
      if (options.visible_words) {
        outputs->TakePhrases(phrase_counter, VisibleWordsCollator(), true, stop_words ? &*stop_words : nullptr);
      } else {
        outputs->TakePhrases(phrase_counter, Collator::Current());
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
