#include "batch/command_line.h"

#include <getopt.h>

#include <charconv>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

#include "analysis/line_list.h"
#include "corpus/page_encoding.h"
#include "corpus/phrases.h"
#include "platform/app_paths.h"
#include "search/masks.h"

namespace keyw {

namespace {

// An option's value as a whole number from min to max, all of it digits; nullopt otherwise.
std::optional<long long> WholeNumber(std::string_view value, long long min, long long max) {
  long long number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size() || number < min || number > max) return std::nullopt;
  return number;
}

// What getopt_long returns for each option: the letter of a short one, a code above
// every byte for a long one alone.
enum OptionCode : int {
  kMasks = 256,
  kOutput,
  kJson,
  kCorpus,
  kTsv,
  kHtml,
  kSort,
  kKeepGoing,
  kList,
  kFilesFrom,
  kPart,
  kQuiet,
  kJobs,
  kWords,
  kStopWords,
  kVersion,
  kArchive,
  kReference,
  kKeyness,
  kNgrams,
  kPhrases,
  kMinCount,
  kKwic,
  kConcordance,
  kKwicMax,
  kAllowRepeats,
  kVerbose,
  kEncoding,
  kContent,
};

// The long options, in the order getopt_long reads them and messages list them. An
// option that names a file says where its name goes; an output option also says which
// output it writes. This table is what the parsing, the checks below, the clash check
// and the plan of a run or a merge know of the outputs.
struct OptionEntry {
  const char* name;
  int has_arg;
  int code;
  std::optional<std::string> BatchOptions::*file = nullptr;
  std::optional<OutputKind> output = std::nullopt;
  bool for_merge = true;  // false: only a search or an analysis uses it
  bool for_run = true;    // false: only a merge uses it
};

const OptionEntry kOptions[] = {
    {"masks", required_argument, kMasks, nullptr, std::nullopt, false},
    {"output", required_argument, kOutput, &BatchOptions::output, OutputKind::kReport},
    {"json", required_argument, kJson, &BatchOptions::json, OutputKind::kJson},
    {"corpus", required_argument, kCorpus, &BatchOptions::corpus, OutputKind::kCorpus},
    {"tsv", required_argument, kTsv, &BatchOptions::tsv, OutputKind::kRows},
    {"html", required_argument, kHtml, &BatchOptions::html, OutputKind::kPage},
    {"sort", no_argument, kSort, nullptr, std::nullopt, false},
    {"keep-going", no_argument, kKeepGoing, nullptr, std::nullopt, false},
    {"list", no_argument, kList, nullptr, std::nullopt, false},
    {"files-from", required_argument, kFilesFrom, &BatchOptions::files_from, std::nullopt, false},
    {"archive", no_argument, kArchive, nullptr, std::nullopt, false},
    {"part", required_argument, kPart, &BatchOptions::part, OutputKind::kPart, false},
    {"quiet", no_argument, kQuiet},
    {"jobs", required_argument, kJobs, nullptr, std::nullopt, false},
    {"words", required_argument, kWords, nullptr, std::nullopt, false},
    {"content", required_argument, kContent, nullptr, std::nullopt, false},
    {"stop-words", required_argument, kStopWords, &BatchOptions::stop_words},
    {"help", no_argument, 'h'},
    {"version", no_argument, kVersion},
    {"reference", required_argument, kReference, &BatchOptions::reference},
    {"keyness", required_argument, kKeyness, &BatchOptions::keyness, OutputKind::kKeyness},
    {"ngrams", required_argument, kNgrams},
    {"phrases", required_argument, kPhrases, &BatchOptions::phrases, OutputKind::kPhrases},
    {"min-count", required_argument, kMinCount},
    {"kwic", required_argument, kKwic},
    {"concordance", required_argument, kConcordance, &BatchOptions::concordance, OutputKind::kConcordance},
    {"kwic-max", required_argument, kKwicMax},
    {"allow-repeats", no_argument, kAllowRepeats, nullptr, std::nullopt, true, false},
    {"verbose", no_argument, kVerbose},
    {"encoding", required_argument, kEncoding, nullptr, std::nullopt, false},
};

// -0, which only a search (--list) or an analysis (--files-from) uses.
const OptionEntry kNullSeparated = {"0", no_argument, '0', nullptr, std::nullopt, false};

const OptionEntry& EntryOf(int code) {
  for (const OptionEntry& entry : kOptions) {
    if (entry.code == code) return entry;
  }
  return kNullSeparated;
}

// The table as getopt_long takes it.
const std::vector<option>& LongOptions() {
  static const std::vector<option> options = [] {
    std::vector<option> table;
    for (const OptionEntry& entry : kOptions) table.push_back({entry.name, entry.has_arg, nullptr, entry.code});
    table.push_back({nullptr, 0, nullptr, 0});
    return table;
  }();
  return options;
}

// "-": operands come back in their place (code 1), so options are read strictly left to
// right whatever POSIXLY_CORRECT says, and --help or --version stops the reading where
// it stands. ":": a missing value comes back as ':', not '?'.
constexpr const char kShortOptions[] = "-:0h";

// An option as messages name it: "--output" whatever abbreviation was typed, "-0".
std::string OptionName(int code) {
  if (code == '0') return "-0";
  for (const OptionEntry& entry : kOptions) {
    if (entry.code == code) return "--" + std::string(entry.name);
  }
  return "-" + std::string(1, static_cast<char>(code));
}

// getopt_long answers an unknown long option and an ambiguous abbreviation alike; tell
// them apart by the options the typed name begins.
std::string UnknownLongOption(std::string_view element) {
  const std::string_view name = element.substr(2, element.find('=') - 2);
  std::string possibilities;
  int matches = 0;
  for (const OptionEntry& entry : kOptions) {
    if (!std::string_view(entry.name).starts_with(name)) continue;
    ++matches;
    possibilities += " '--" + std::string(entry.name) + "'";
  }
  if (matches > 1) {
    return "option '--" + std::string(name) + "' is ambiguous; possibilities:" + possibilities;
  }
  return "unknown option: --" + std::string(name);
}

// getopt_long keeps its place in optind, a process-wide global; one command line is
// read at a time.
std::mutex& GetoptMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string_view>& args) {
  CommandLine line;
  BatchOptions& options = line.options;
  auto usage_error = [&line](std::string error) {
    line.action = CommandLine::Action::kUsageError;
    line.error = std::move(error);
    return line;
  };
  const bool merge = !args.empty() && args[0] == "merge";
  if (merge) line.action = CommandLine::Action::kMerge;

  // getopt_long wants a writable argv behind a program name; the strings live here.
  std::vector<std::string> storage;
  storage.reserve(args.size() + 1);
  storage.emplace_back(kProgram);
  storage.insert(storage.end(), args.begin() + (merge ? 1 : 0), args.end());
  std::vector<char*> argv;
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(storage.size());

  std::vector<std::string_view> positional;
  // Options the merge takes no part of: it neither searches nor analyses; and the one
  // option of the merge alone.
  std::string not_for_merge;
  std::string not_for_run;
  bool encoding_given = false;
  {
    const std::lock_guard<std::mutex> lock(GetoptMutex());
    opterr = 0;  // keyw-batch words every usage error itself
    optind = 0;  // glibc: 0 starts over completely, forgetting the last command line
    for (;;) {
      const int code = ::getopt_long(argc, argv.data(), kShortOptions, LongOptions().data(), nullptr);
      if (code == -1) break;
      if (code == 1) {  // an operand, in its place among the options
        positional.emplace_back(optarg);
        continue;
      }
      if (code == '?' || code == ':') {
        // A refused long option is always stepped past; a short one is told by optopt.
        const std::string_view element = argv[optind - 1];
        if (code == ':') return usage_error("option " + OptionName(optopt) + " needs a value");
        if (optopt != 0 && element.starts_with("--")) {
          return usage_error("option " + OptionName(optopt) + " takes no value");
        }
        if (optopt != 0) return usage_error("unknown option: -" + std::string(1, static_cast<char>(optopt)));
        return usage_error(UnknownLongOption(element));
      }
      if (code == 'h') {
        line.action = CommandLine::Action::kHelp;
        return line;
      }
      if (code == kVersion) {
        line.action = CommandLine::Action::kVersion;
        return line;
      }
      const OptionEntry& entry = EntryOf(code);
      if (!entry.for_merge && not_for_merge.empty()) not_for_merge = OptionName(code);
      if (!entry.for_run && not_for_run.empty()) not_for_run = OptionName(code);
      const std::string_view value = optarg != nullptr ? optarg : "";
      std::optional<std::string>* file_option = entry.file != nullptr ? &(options.*entry.file) : nullptr;
      switch (code) {
        case kList: options.list = true; break;
        case '0': options.null_separated = true; break;
        case kQuiet: options.quiet = true; break;
        case kSort: options.sort = true; break;
        case kKeepGoing: options.keep_going = true; break;
        case kMasks:
          options.masks = std::string(value);
          options.masks_given = true;
          break;
        case kArchive: options.archive = true; break;
        case kAllowRepeats: options.allow_repeats = true; break;
        case kVerbose: options.verbose = true; break;
        case kWords:
          if (value != "design" && value != "visible") return usage_error("option --words needs \"design\" or \"visible\"");
          options.visible_words = value == "visible";
          break;
        case kEncoding:
          if (!EncodingChoice::Parse(value)) {
            return usage_error("option --encoding needs \"auto\", \"locale\" or the name of an encoding; \"" +
                               std::string(value) + "\" is none this system knows");
          }
          options.encoding = std::string(value);
          encoding_given = true;
          break;
        case kContent:
          if (value != "all" && value != "main") return usage_error("option --content needs \"all\" or \"main\"");
          options.main_content = value == "main";
          break;
        case kKwic:
          // No counted word is empty or holds a blank.
          if (value.empty() || value.find_first_of(" \r\n") != std::string_view::npos) {
            return usage_error("option --kwic needs one word");
          }
          options.kwic = std::string(value);
          break;
        case kKwicMax: {
          const std::optional<long long> count = WholeNumber(value, 0, INT64_MAX);
          if (!count) return usage_error("option --kwic-max needs a whole number from 0 on");
          options.kwic_max = *count;
          break;
        }
        case kNgrams: {
          const std::optional<long long> words = WholeNumber(value, kMinNgramWords, kMaxNgramWords);
          if (!words) return usage_error("option --ngrams needs a number from 2 to 5");
          options.ngrams = static_cast<int>(*words);
          break;
        }
        case kMinCount: {
          const std::optional<long long> count = WholeNumber(value, 1, INT64_MAX);
          if (!count) return usage_error("option --min-count needs a whole number from 1 on");
          options.min_count = *count;
          break;
        }
        case kJobs: {
          const std::optional<long long> jobs = WholeNumber(value, 1, 1024);
          if (!jobs) return usage_error("option --jobs needs a number from 1 to 1024");
          options.jobs = static_cast<unsigned>(*jobs);
          break;
        }
      }
      if (file_option != nullptr) {
        if (value.empty()) return usage_error("option " + OptionName(code) + " needs a file name");
        *file_option = std::string(value);
      }
    }
    // After "--" the rest are operands, left from optind on.
    for (int i = optind; i < argc; ++i) positional.emplace_back(argv[i]);
  }
  if (merge) {
    if (!not_for_merge.empty()) return usage_error("merge takes no option " + not_for_merge);
    if (positional.empty()) return usage_error("merge needs at least one PART");
    options.parts.assign(positional.begin(), positional.end());
  } else {
    if (options.archive && !options.files_from) {
      // The operands are the archives; together they name the run.
      if (positional.empty()) return usage_error("--archive needs at least one FILE");
      options.archives.assign(positional.begin(), positional.end());
      for (const std::string& archive : options.archives) {
        if (archive.empty()) return usage_error("--archive: an empty file name");
        options.folder += (options.folder.empty() ? "" : " ") + archive;
      }
      positional.clear();
    }
    // "merge" after an option is a folder's name; with more operands after it, it was
    // meant as the command.
    if (positional.size() > 1 && positional[0] == "merge") {
      return usage_error("\"merge\" must come first, before any option: keyw-batch merge [OPTION]... PART...");
    }
    if (!not_for_run.empty()) return usage_error(not_for_run + " is an option of keyw-batch merge only");
    // With --files-from, FOLDER only names the run and may be left out.
    if (positional.empty() && !options.files_from && !options.archive) return usage_error("missing FOLDER");
    if (positional.size() > 1) return usage_error("extra argument: " + std::string(positional[1]));
    if (!positional.empty()) options.folder = std::string(positional[0]);
    if (options.list && options.archive) return usage_error("--list cannot be combined with --archive");
    if (options.null_separated && !options.list && !options.files_from) {
      return usage_error("-0 needs --list or --files-from");
    }
    if (options.list && options.files_from) return usage_error("--list cannot be combined with --files-from");
    if (options.list && options.part) return usage_error("--list cannot be combined with --part");
    if (options.list && options.visible_words) return usage_error("--list cannot be combined with --words");
    if (options.visible_words && !options.corpus && !options.html && !options.keyness && !options.phrases &&
        !options.concordance && !options.part) {
      return usage_error("--words visible needs --corpus, --html, --keyness, --phrases, --concordance or --part");
    }
    // A part keeps every word; the merge leaves the stop words out.
    if (options.stop_words && options.part) return usage_error("--part cannot be combined with --stop-words");
    if (options.stop_words && !options.visible_words) return usage_error("--stop-words needs --words visible");
    // The design's words are read in the locale's code page, as the window reads them.
    if (encoding_given && !options.visible_words) return usage_error("--encoding needs --words visible");
    // The design's words are the report's, of the whole page.
    if (options.main_content && !options.visible_words) return usage_error("--content main needs --words visible");
  }
  std::string on_standard_output;
  for (const OptionEntry& entry : kOptions) {
    // A part is no output that a merge or a listing could write beside others.
    if (!entry.output || *entry.output == OutputKind::kPart) continue;
    const std::optional<std::string>& target = options.*entry.file;
    if (!target) continue;
    const std::string output_name = "--" + std::string(entry.name);
    if (options.list) return usage_error("--list cannot be combined with " + output_name);
    // A part holds what every output needs; the merge writes them.
    if (options.part) return usage_error("--part cannot be combined with " + output_name);
    if (*target != kStandardStream) continue;
    if (!on_standard_output.empty()) {
      return usage_error(on_standard_output + " and " + output_name + " cannot both be standard output");
    }
    on_standard_output = output_name;
  }
  if (options.keyness && !options.reference) return usage_error("--keyness needs --reference");
  // A merge takes the phrases' length from its parts; a run needs it.
  if (options.phrases && !options.ngrams && !merge) return usage_error("--phrases needs --ngrams");
  if (options.ngrams && !options.phrases && !options.part) return usage_error("--ngrams needs --phrases or --part");
  if (options.min_count && !options.phrases) return usage_error("--min-count needs --phrases");
  // A merge takes the word from its parts; a run needs it.
  if (options.concordance && !options.kwic && !merge) return usage_error("--concordance needs --kwic");
  if (options.kwic && !options.concordance && !options.part) return usage_error("--kwic needs --concordance or --part");
  if (options.kwic_max && !options.concordance) return usage_error("--kwic-max needs --concordance");
  if (options.reference && !options.keyness && !options.html) {
    return usage_error("--reference needs --keyness or --html");
  }
  if (options.reference && *options.reference == kStandardStream) {
    return usage_error("--reference needs a file; standard input cannot be read as a reference list");
  }
  // The window finds a blank mask only when a file reaches it; here it would end the
  // run after a part of the tree, depending on the order of the files.
  const LineList masks = SplitMasks(options.masks);
  for (size_t i = 0; i < masks.Count(); ++i) {
    if (masks[i].empty()) return usage_error("Search string cannot be blank.");
  }
  return line;
}

std::vector<OutputPlan::Target> OutputTargets(const BatchOptions& options) {
  std::vector<OutputPlan::Target> targets;
  // With --part only the part is written; else the report always, at its default place
  // when --output is not given.
  if (options.part) return {{OutputKind::kPart, *options.part}};
  for (const OptionEntry& entry : kOptions) {
    if (!entry.output) continue;
    const std::optional<std::string>& file = options.*entry.file;
    if (file) {
      targets.push_back({*entry.output, *file});
    } else if (*entry.output == OutputKind::kReport) {
      targets.push_back({OutputKind::kReport, ReportFilePath()});
    }
  }
  return targets;
}

OutputPlan PlanOutputs(const BatchOptions& options) {
  OutputPlan plan;
  plan.targets = OutputTargets(options);
  plan.reference = options.reference;
  plan.min_count = options.min_count.value_or(kDefaultMinCount);
  plan.kwic_max = options.kwic_max;
  return plan;
}

std::vector<NamedFile> OutputFiles(const BatchOptions& options) {
  std::vector<NamedFile> outputs;
  for (const OutputPlan::Target& target : OutputTargets(options)) {
    std::string role = target.kind == OutputKind::kReport && !options.output ? "the report" : "";
    for (const OptionEntry& entry : kOptions) {
      if (role.empty() && entry.output == target.kind) role = "--" + std::string(entry.name);
    }
    outputs.push_back({std::move(role), target.file, target.kind == OutputKind::kPart});
  }
  return outputs;
}

std::vector<NamedFile> InputFiles(const BatchOptions& options) {
  std::vector<NamedFile> inputs;
  // Every option that names a file and writes no output reads it: a list, the stop list,
  // the reference ("-" for standard input is no file).
  for (const OptionEntry& entry : kOptions) {
    if (entry.file == nullptr || entry.output) continue;
    const std::optional<std::string>& file = options.*entry.file;
    if (file && *file != kStandardStream) inputs.push_back({"--" + std::string(entry.name), *file});
  }
  for (const std::string& archive : options.archives) inputs.push_back(ArchiveInput(archive));
  for (const std::string& part : options.parts) inputs.push_back({"the part " + Quoted(part), part});
  return inputs;
}

NamedFile ArchiveInput(const std::string& archive) { return {"the archive " + Quoted(archive), archive}; }

}  // namespace keyw
