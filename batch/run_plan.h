// A run of keyw-batch as a plan, made once from the options: where its pages come from,
// what is taken of each page, and which outputs it writes. The run follows the plan; the
// sources, the statistics and the outputs get their share of it, never the options.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "batch/file_identity.h"
#include "batch/options.h"
#include "corpus/page_collection.h"
#include "outputs/output_set.h"

namespace keyw {

struct SourcePlan {
  enum class Kind {
    kFolder,    // the files of folder that match masks
    kFileList,  // the files that the list files_from names
    kArchives,  // the pages of archives, or of the archives the list files_from names
  };
  Kind kind = Kind::kFolder;
  std::string folder;
  std::string masks;
  bool masks_given = false;  // given explicitly: WARC records pass them too
  std::optional<std::string> files_from;  // "-": standard input
  char separator = '\n';                  // of files_from's paths, and of --list's
  std::vector<std::string> archives;
  bool sort = false;  // in byte order of the paths, not in order of finding
  bool list = false;  // only list the files found
};

struct RunPlan {
  SourcePlan source;
  // What is taken of each page. With visible words, the --kwic word is as given until
  // the run has made it one visible word.
  PageNeeds needs;
  std::optional<std::string> stop_words;  // the stop list's file
  OutputPlan outputs;
  // The files the run writes and reads, for the clash check (FilesApart).
  std::vector<NamedFile> output_files;
  std::vector<NamedFile> input_files;
  unsigned jobs = 1;
  bool keep_going = false;
  bool quiet = false;
  bool verbose = false;
};

RunPlan PlanRun(const BatchOptions& options);

}  // namespace keyw
