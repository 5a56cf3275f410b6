/*
 * Turns the parsed command line into one RunPlan: where input comes from, which outputs are made,
 * what is kept of each page, and how the run behaves. The outputs are planned before the page
 * needs, because what they ask for decides what a page keeps; those page needs in turn fill the
 * head of a part.
 */
#include "batch/run_plan.h"

#include <thread>

#include "batch/command_line.h"
#include "platform/code_page.h"
#include "platform/collation.h"

namespace keyw {

namespace {

unsigned DefaultJobs() {
  // The standard lets this return 0 when the number of threads can't be told; one job is used
  // then.
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware == 0 ? 1 : hardware;
}

}  // namespace

RunPlan PlanRun(const BatchOptions& options) {
  RunPlan plan;
  SourcePlan& source = plan.source;
  // Archives win over a file list when both are set; a folder is the fallback.
  source.kind = options.archive ? SourcePlan::Kind::kArchives
                : options.files_from ? SourcePlan::Kind::kFileList
                                     : SourcePlan::Kind::kFolder;
  source.folder = options.folder;
  source.masks = options.masks;
  source.masks_given = options.masks_given;
  source.files_from = options.files_from;
  source.separator = options.null_separated ? '\0' : '\n';
  source.archives = options.archives;
  source.sort = options.sort;
  source.list = options.list;

  OutputPlan& outputs = plan.outputs;
  // This assigns the whole OutputPlan, so the folder and masks must be set after it.
  outputs = PlanOutputs(options);
  outputs.folder = options.folder;
  outputs.masks = options.masks;

  // Each page keeps what the outputs need of it.
  const OutputNeeds needs = outputs.Needs();
  plan.needs.json = needs.page_json;
  plan.needs.tsv = needs.page_rows;
  plan.needs.word_counts = needs.corpus_words;
  plan.needs.visible_words = options.visible_words;
  // The command line let only a value that makes a choice through.
  plan.needs.encoding = EncodingChoice::Parse(options.encoding).value_or(EncodingChoice{});
  plan.needs.main_text = options.main_content;
  // The phrase length counts only if an output needs phrases: otherwise it is 0, in the part's
  // head as well.
  plan.needs.ngrams = needs.phrases ? options.ngrams : 0;
  if (needs.places) {
    plan.needs.kwic = options.kwic;
    // A part keeps every place; a concordance of at most so many lines, no more.
    if (!options.part) plan.needs.kwic_max = options.kwic_max;
  }

  PartHead& part = outputs.part;
  if (options.part) {
    part.code_page = CodePage::Current().Name();
    part.locale = Collator::LocaleFromEnvironment();
    part.collation = Collator::Current().KeysVersion();
  }
  part.visible_words = options.visible_words;
  // These copy the settled page needs, not the raw options, so they must follow the block that
  // fills plan.needs.
  part.encoding = plan.needs.encoding.Shown();
  part.main_text = options.main_content;
  part.ngrams = plan.needs.ngrams;
  part.kwic = plan.needs.kwic;

  plan.stop_words = options.stop_words;
  plan.output_files = OutputFiles(options);
  plan.input_files = InputFiles(options);
  plan.jobs = options.jobs == 0 ? DefaultJobs() : options.jobs;
  plan.keep_going = options.keep_going;
  plan.quiet = options.quiet;
  plan.verbose = options.verbose;
  return plan;
}

}  // namespace keyw
