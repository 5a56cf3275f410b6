#include "batch/batch_run.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <ostream>

#include "batch/command_line.h"
#include "batch/page_pool.h"
#include "batch/progress_line.h"
#include "corpus/visible_words.h"
#include "formats/terminal_text.h"
#include "outputs/output_set.h"
#include "platform/code_page.h"
#include "platform/collation.h"
#include "platform/failure.h"
#include "platform/paths.h"
#include "platform/unicode_words.h"
#include "sources/archive_pages.h"
#include "sources/file_list.h"
#include "sources/folder_search.h"

namespace keyw {

namespace {

// One path of --list: as found, to a file or a pipe; on a terminal with what it would
// take as commands escaped, as messages are.
void PrintListed(const BatchStreams& streams, std::string_view path, char separator) {
  if (streams.out_is_terminal) {
    streams.out << ForTerminal(path, CodePage::Current()) << separator;
  } else {
    streams.out << path << separator;
  }
}

// The window searches a missing folder without a word and lists nothing; here an empty
// report for a mistyped name would look like success, so it is refused (false, after
// telling so).
bool FolderThere(const std::string& folder, const BatchStreams& streams) {
  const PathStatus status = LookUpPath(folder);
  if (status.error == ENOENT) {
    PrintMessage(streams, "no such folder: " + folder);
    return false;
  }
  if (status.error != 0) {
    PrintMessage(streams, "cannot enter folder " + Quoted(folder) + ": " + SystemErrorText(status.error));
    return false;
  }
  if (!status.is_folder) {
    PrintMessage(streams, "not a folder: " + folder);
    return false;
  }
  return true;
}

// The run's input passed over, told as it is found: folders as the search meets them,
// then pages and the files --keep-going left out, in order of the files. Each is named
// once, as soon as the step that found it is over, so an output that fails later does
// not hide them.
class PassedOverInput {
 public:
  PassedOverInput(const BatchStreams& streams, ProgressLine& progress) : streams_(streams), progress_(progress) {}

  std::vector<PassedOver>& Pending() { return pending_; }
  void Add(PassedOver message) { pending_.push_back(std::move(message)); }
  // Names what is pending.
  void Tell() {
    progress_.Clear();
    for (PassedOver& message : pending_) {
      PrintMessage(streams_, message.text);
      told_.push_back(std::move(message));
    }
    pending_.clear();
  }
  // Everything named, in order, for a part.
  const std::vector<PassedOver>& Told() const { return told_; }
  bool Any() const { return !told_.empty(); }

 private:
  const BatchStreams& streams_;
  ProgressLine& progress_;
  std::vector<PassedOver> pending_;
  std::vector<PassedOver> told_;
};

// The files (or archives) the plan's source names: found, read from the list, or given.
std::vector<std::string> SourceFiles(const SourcePlan& source, const BatchStreams& streams, ProgressLine& progress,
                                     PassedOverInput& passed_over) {
  std::vector<std::string> files;
  if (source.kind == SourcePlan::Kind::kArchives && !source.files_from) {
    files = source.archives;
  } else if (source.files_from) {
    files = ReadFileList(*source.files_from, streams.in, source.separator);
  } else {
    SearchFolder(
        source.folder, source.masks,
        [&](std::string_view found) {
          // Listed exactly as found, as the window lists it: a name may end in blanks or
          // control bytes, and without them it would name another file, or none.
          if (source.list && !source.sort) {
            PrintListed(streams, found, source.separator);
          } else {
            files.emplace_back(found);
            if (!source.list) progress.Searching(files.size());
          }
        },
        &passed_over.Pending());
  }
  // Byte order of the paths gives the same report for the same tree on any machine.
  // (With --archive the archives are sorted; their pages keep the archive's order.)
  if (source.sort) std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

std::optional<StopWords> ReadStopWordsOf(const std::optional<std::string>& file) {
  if (!file) return std::nullopt;
  UnicodeWords words(Collator::LocaleFromEnvironment());
  return ReadStopWords(*file, words);
}

std::optional<std::string> VisibleKwicWord(std::string_view word, BatchStreams streams) {
  std::optional<std::string> folded = AsOneVisibleWord(word);
  if (!folded) PrintMessage(streams, "--kwic " + Quoted(word) + " is not one word as --words visible counts words");
  return folded;
}

int RunBatch(RunPlan plan, BatchStreams streams) {
  const SourcePlan& source = plan.source;
  if (source.kind == SourcePlan::Kind::kFolder && !FolderThere(source.folder, streams)) return kBatchUsage;
  // The archives a list names are inputs too, known once it is read; then no page is read
  // before they are compared with the outputs either.
  const bool archives_listed = source.kind == SourcePlan::Kind::kArchives && source.files_from;
  if (!source.list && !archives_listed && !FilesApart(plan.output_files, plan.input_files, streams)) {
    return kBatchUsage;
  }
  // Places are looked for among the words the run counts.
  if (plan.needs.kwic && plan.needs.visible_words) {
    plan.needs.kwic = VisibleKwicWord(*plan.needs.kwic, streams);
    if (!plan.needs.kwic) return kBatchUsage;
    plan.outputs.part.kwic = plan.needs.kwic;
  }

  ProgressLine progress(streams.err, streams.err_is_terminal && !plan.quiet);
  PassedOverInput passed_over(streams, progress);
  // By --keep-going, or lost in a damaged archive: missing from every output.
  size_t files_left_out = 0;
  try {
    // A stop list that cannot be read ends the run before any work.
    const std::optional<StopWords> stop_words = ReadStopWordsOf(plan.stop_words);
    std::vector<std::string> files = SourceFiles(source, streams, progress, passed_over);
    if (archives_listed) {
      std::vector<NamedFile> inputs = plan.input_files;
      for (const std::string& archive : files) inputs.push_back(ArchiveInput(archive));
      if (!FilesApart(plan.output_files, inputs, streams)) return kBatchUsage;
    }
    if (source.list) {
      // Sorted, they are listed now; else they were as they were found.
      for (const std::string& path : files) PrintListed(streams, path, source.separator);
      errno = 0;
      streams.out.flush();
      if (!streams.out) throw Failure("Cannot write standard output: " + SystemErrorText(errno == 0 ? EIO : errno));
      passed_over.Tell();
      return passed_over.Any() ? kBatchInputLeftOut : kBatchDone;
    }

    RunCounts counts;
    // On a terminal the outputs are shown escaped, as the messages and --list are; a part
    // goes as it is.
    TerminalOutput terminal(streams.out);
    const bool part = !plan.outputs.targets.empty() && plan.outputs.targets.front().kind == OutputKind::kPart;
    OutputSet outputs(plan.outputs, streams.out_is_terminal && !part ? terminal : streams.out);
    std::unique_ptr<PageSource> pages;
    if (source.kind == SourcePlan::Kind::kArchives) {
      pages = std::make_unique<ArchivePages>(std::move(files), source.masks, source.masks_given);
    } else {
      pages = std::make_unique<FileListSource>(std::move(files));
    }
    std::function<void(const std::string&)> name_not_page;
    if (plan.verbose) {
      name_not_page = [&](const std::string& text) {
        progress.Clear();
        PrintMessage(streams, text);
      };
    }
    PagesOutcome outcome =
        AnalysePages(*pages, plan.jobs, plan.needs, plan.keep_going, counts, progress, outputs, name_not_page);
    pages.reset();
    progress.Clear();
    for (PassedOver& message : outcome.passed_over) passed_over.Add(std::move(message));
    files_left_out = outcome.files_left_out;
    passed_over.Tell();
    if (outcome.failure) throw Failure(*outcome.failure);
    outputs.AddCounts(counts, plan.needs.visible_words, stop_words ? &*stop_words : nullptr);
    if (plan.verbose) TellNotPages(streams, outcome.not_pages);
    outputs.Finish(files_left_out, passed_over.Told(), outcome.not_pages);
  } catch (...) {
    progress.Clear();
    PrintFailure(streams, CaughtFailure());
    return kBatchFailed;
  }
  return FinishedStatus(streams, files_left_out, passed_over.Any());
}

}  // namespace keyw
