#include "batch/command_line.h"

#include <getopt.h>
#include <sys/stat.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <iterator>
#include <mutex>
#include <ostream>
#include <utility>

#include "analysis/line_list.h"
#include "batch/batch_run.h"
#include "batch/merge.h"
#include "batch/phrases.h"
#include "platform/app_paths.h"
#include "platform/file_replacing.h"
#include "platform/paths.h"
#include "search/masks.h"

#ifndef KEYW_VERSION
#define KEYW_VERSION "0"
#endif

namespace keyw {

namespace {

// An option's value as a whole number from min to max, all of it digits; nullopt otherwise.
std::optional<long long> WholeNumber(std::string_view value, long long min, long long max) {
  long long number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size() || number < min || number > max) return std::nullopt;
  return number;
}

constexpr std::string_view kUsageLine =
    "Usage: keyw-batch [--masks TEXT] [--output FILE] [--json FILE] [--corpus FILE] [--tsv FILE]\n"
    "                  [--html FILE] [--words MODE] [--stop-words FILE]\n"
    "                  [--reference LIST [--keyness FILE]]\n"
    "                  [--ngrams N --phrases FILE [--min-count N]]\n"
    "                  [--kwic WORD --concordance FILE [--kwic-max N]]\n"
    "                  [--sort] [--keep-going] [--list [-0]] [--quiet] [--jobs N] FOLDER\n"
    "       keyw-batch [--part FILE] [OPTION...] --files-from FILE [-0] [FOLDER]\n"
    "       keyw-batch [--part FILE] [OPTION...] --archive FILE...\n"
    "       keyw-batch [--part FILE] [OPTION...] --archive --files-from FILE [-0] [FOLDER]\n"
    "       keyw-batch merge [--output FILE] [--json FILE] [--corpus FILE] [--tsv FILE]\n"
    "                  [--html FILE] [--stop-words FILE] [--reference LIST [--keyness FILE]]\n"
    "                  [[--ngrams N] --phrases FILE [--min-count N]]\n"
    "                  [[--kwic WORD] --concordance FILE [--kwic-max N]] [--quiet] PART...\n";

// After the version line of --version, in the GNU manner; the project is MIT (LICENSE).
constexpr std::string_view kLicenceLines =
    "Copyright (c) 2026 the keyw developers\n"
    "License MIT: <https://opensource.org/licenses/MIT>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// What a file named on the command line is on disk, to tell when an output would be
// written over an input or another output: a regular file is its device and inode;
// a file not there yet is the path it would be made at, links followed (even one that
// leads nowhere yet) and its folder resolved. Standard output ("-"), devices and pipes
// have none: writing into them twice, or reading one and writing another, loses nothing.
struct FileIdentity {
  bool none = true;
  uint64_t device = 0;
  uint64_t inode = 0;
  std::string path;  // for a file not there yet
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const std::string& name, bool written) {
  FileIdentity identity;
  if (name == kStandardOutput) return identity;
  const std::string target = written ? WrittenPath(name) : name;
  struct stat st;
  bool exists = false;
  if (const std::optional<int> descriptor = written ? NamedDescriptor(target) : std::nullopt) {
    exists = ::fstat(*descriptor, &st) == 0;
  } else {
    exists = ::stat(target.c_str(), &st) == 0;
  }
  if (exists) {
    if (!S_ISREG(st.st_mode)) return identity;
    identity.none = false;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    return identity;
  }
  identity.none = false;
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  char* resolved = ::realpath(folder.c_str(), nullptr);
  if (resolved != nullptr) {
    identity.path = std::string(resolved) + "/" + target.substr(slash == std::string::npos ? 0 : slash + 1);
    std::free(resolved);
  } else {
    identity.path = AbsolutePath(target);
  }
  return identity;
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
};

// "-": operands come back in their place (code 1), so options are read strictly left to
// right whatever POSIXLY_CORRECT says, and --help or --version stops the reading where
// it stands. ":": a missing value comes back as ':', not '?'.
constexpr const char kShortOptions[] = "-:0h";

constexpr option kLongOptions[] = {
    {"masks", required_argument, nullptr, kMasks},
    {"output", required_argument, nullptr, kOutput},
    {"json", required_argument, nullptr, kJson},
    {"corpus", required_argument, nullptr, kCorpus},
    {"tsv", required_argument, nullptr, kTsv},
    {"html", required_argument, nullptr, kHtml},
    {"sort", no_argument, nullptr, kSort},
    {"keep-going", no_argument, nullptr, kKeepGoing},
    {"list", no_argument, nullptr, kList},
    {"files-from", required_argument, nullptr, kFilesFrom},
    {"archive", no_argument, nullptr, kArchive},
    {"part", required_argument, nullptr, kPart},
    {"quiet", no_argument, nullptr, kQuiet},
    {"jobs", required_argument, nullptr, kJobs},
    {"words", required_argument, nullptr, kWords},
    {"stop-words", required_argument, nullptr, kStopWords},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {"reference", required_argument, nullptr, kReference},
    {"keyness", required_argument, nullptr, kKeyness},
    {"ngrams", required_argument, nullptr, kNgrams},
    {"phrases", required_argument, nullptr, kPhrases},
    {"min-count", required_argument, nullptr, kMinCount},
    {"kwic", required_argument, nullptr, kKwic},
    {"concordance", required_argument, nullptr, kConcordance},
    {"kwic-max", required_argument, nullptr, kKwicMax},
    {nullptr, 0, nullptr, 0},
};

// An option as messages name it: "--output" whatever abbreviation was typed, "-0".
std::string OptionName(int code) {
  if (code == '0') return "-0";
  for (const option& o : kLongOptions) {
    if (o.name != nullptr && o.val == code) return "--" + std::string(o.name);
  }
  return "-" + std::string(1, static_cast<char>(code));
}

// The options that only a search or an analysis uses.
bool NotForMerge(int code) {
  return code == kList || code == '0' || code == kSort || code == kKeepGoing || code == kMasks || code == kJobs ||
         code == kPart || code == kFilesFrom || code == kArchive || code == kWords;
}

// getopt_long answers an unknown long option and an ambiguous abbreviation alike; tell
// them apart by the options the typed name begins.
std::string UnknownLongOption(std::string_view element) {
  const std::string_view name = element.substr(2, element.find('=') - 2);
  std::string possibilities;
  int matches = 0;
  for (const option& o : kLongOptions) {
    if (o.name == nullptr || !std::string_view(o.name).starts_with(name)) continue;
    ++matches;
    possibilities += " '--" + std::string(o.name) + "'";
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

std::string UsageText() {
  return std::string(kUsageLine) +
         "\n"
         "Searches FOLDER and its subfolders for files whose names match the masks,\n"
         "analyses every found file in order of finding and writes the keyword report to\n"
         "~/keyw.txt, unless --output names another file.\n"
         "\n"
         "  --masks TEXT   masks separated by \";\" (default \"*.htm;*html;*.txt\")\n"
         "  --output FILE  the keyword report (default ~/keyw.txt; \"-\": standard output)\n"
         "  --json FILE    also write every file's word tables as JSON (\"-\": standard output)\n"
         "  --corpus FILE  also write the corpus word list: every word with its count over all\n"
         "                 files and the number of files it occurs in, as tab-separated text\n"
         "  --tsv FILE     also write every file's keyword rows as tab-separated text\n"
         "  --html FILE    also write a report page: totals, charts and tables in one HTML file\n"
         "  --words MODE   the words of the corpus list, the keyness list, the phrases, the\n"
         "                 concordance and the page's charts and tables:\n"
         "                 \"design\" (default), the words as the keyword report counts them, or\n"
         "                 \"visible\", the Unicode words of each page's visible text (no markup,\n"
         "                 script, style or comments; entities decoded), case folded, with the\n"
         "                 columns per_million and dispersion; a *.txt file is read as plain text\n"
         "  --stop-words FILE  with --words visible: leave out of the corpus outputs the words\n"
         "                 FILE lists (UTF-8, one a line, compared after case folding, \"#\" starts\n"
         "                 a comment), and the phrases that hold one\n"
         "  --reference LIST  a word list in the --corpus format (of another site, or a general\n"
         "                 corpus) to compare the corpus with; the report page then shows the\n"
         "                 top 50 keywords against it\n"
         "  --keyness FILE also write every word of the corpus or the reference with its counts,\n"
         "                 per million, log-likelihood and Log Ratio, as tab-separated text\n"
         "  --ngrams N     count the phrases of N words (2 to 5) that lie inside one fragment\n"
         "                 (with --words visible: inside one sentence)\n"
         "  --phrases FILE also write the phrases with their counts over all files and the\n"
         "                 number of files they occur in, as tab-separated text\n"
         "  --min-count N  --phrases: only phrases seen at least N times (default 2)\n"
         "  --kwic WORD    find every place of WORD (as counted: with --words visible, in any\n"
         "                 case) for --concordance\n"
         "  --concordance FILE  also write every place of the --kwic word with its path, byte\n"
         "                 offset (with --words visible, in the visible text as UTF-8) and 50\n"
         "                 characters on each side, as tab-separated text\n"
         "  --kwic-max N   --concordance: at most N places; a last line tells how many more\n"
         "  --sort         analyse the files in byte order of their paths, not in order of finding\n"
         "  --keep-going   name a file that cannot be read on standard error, leave it out and\n"
         "                 go on\n"
         "  --list         only search, and print the found paths one per line\n"
         "  -0             --list: end each path with a NUL byte instead of a line break;\n"
         "                 --files-from: the list's paths end with NUL (names may hold line\n"
         "                 breaks)\n"
         "  --files-from FILE  analyse exactly the paths FILE names, in its order, instead of\n"
         "                 searching (\"-\": standard input; one per line, or see -0); FOLDER and\n"
         "                 --masks then only name the run on the report page\n"
         "  --archive      read the pages from the archives the operands (or --files-from)\n"
         "                 name, in archive order, without unpacking them: WARC (.warc,\n"
         "                 .warc.gz), zip and tar (plain, gz, xz, zst, ...). An entry is named\n"
         "                 ARCHIVE!/path/inside and passes the masks as a file does; a WARC\n"
         "                 record is named ARCHIVE!URI and is a page when it is a response or\n"
         "                 resource of HTML, XHTML or plain text, taken after its HTTP head\n"
         "                 (masks apply to its URI's last segment only when given)\n"
         "  --part FILE    write only a partial result for \"keyw-batch merge\", which puts parts\n"
         "                 back together into the outputs of one run over all their files\n"
         "  --quiet        no progress line on standard error\n"
         "  --jobs N       analyse on N threads (default: one per processor)\n"
         "  -h, --help     print this help and exit\n"
         "  --version      print the version and licence and exit\n"
         "\n"
         "A long option may be cut to any beginning that names only it (--out for --output),\n"
         "and takes its value as \"--masks TEXT\" or \"--masks=TEXT\". Options may stand before\n"
         "and after FOLDER; \"--\" ends them.\n"
         "\n"
         "Exit status: 0 done, 1 a file or an output failed (no report written),\n"
         "2 bad usage or FOLDER is no folder, 3 done but input was left out (a folder\n"
         "that could not be entered, a page gone by the time it was analysed, a file\n"
         "that --keep-going left out, or a damaged archive, entry or record; each is\n"
         "named on standard error).\n"
         "\n"
         "keyw-batch merge reads every PART, in the order given, and writes the outputs that\n"
         "one run over all their files in that order writes; a part that is damaged, of\n"
         "another format version, code page, locale or --words mode is refused and nothing is\n"
         "written. Parts made with --words visible take --stop-words at the merge.\n"
         "A merge shows no progress line, so --quiet changes nothing there.\n"
         "\n"
         "Examples:\n"
         "  keyw-batch --corpus words.tsv ~/site     # also the corpus word list\n"
         "  keyw-batch --tsv keywords.tsv ~/site     # also every file's keyword rows\n"
         "  keyw-batch --html words.html ~/site      # also a report page with charts\n"
         "  keyw-batch --words visible --corpus words.tsv ~/site       # the words a reader sees\n"
         "  keyw-batch --words visible --stop-words /usr/share/doc/keyw/examples/stop-words-en.txt \\\n"
         "             --html words.html ~/site     # the same, without the commonest English words\n"
         "  keyw-batch --corpus ref.tsv ~/other      # a reference list, then the keywords against it\n"
         "  keyw-batch --reference ref.tsv --keyness keys.tsv --html words.html ~/site\n"
         "  keyw-batch --ngrams 2 --phrases phrases.tsv ~/site   # also the 2-word phrases\n"
         "  keyw-batch --kwic crate --concordance places.tsv ~/site  # every place of \"crate\"\n"
         "  keyw-batch --sort ~/site                 # files in byte order of their paths\n"
         "  keyw-batch --keep-going ~/site           # leave out files that cannot be read\n"
         "  keyw-batch --list -0 ~/site > files.lst             # the found paths, then\n"
         "  split -n l/4 -t '\\0' files.lst shard.               # four shards in order\n"
         "  keyw-batch --files-from shard.aa -0 --part aa.part ~/site\n"
         "  keyw-batch merge --html words.html aa.part ab.part ac.part ad.part\n"
         "  keyw-batch --archive --output - crawl.warc.gz      # the pages of a web archive\n";
}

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
  // Options the merge takes no part of: it neither searches nor analyses.
  std::string not_for_merge;
  {
    const std::lock_guard<std::mutex> lock(GetoptMutex());
    opterr = 0;  // keyw-batch words every usage error itself
    optind = 0;  // glibc: 0 starts over completely, forgetting the last command line
    for (;;) {
      const int code = ::getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr);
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
      if (NotForMerge(code) && not_for_merge.empty()) not_for_merge = OptionName(code);
      const std::string_view value = optarg != nullptr ? optarg : "";
      std::optional<std::string>* file_option = nullptr;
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
        case kOutput: file_option = &options.output; break;
        case kJson: file_option = &options.json; break;
        case kCorpus: file_option = &options.corpus; break;
        case kTsv: file_option = &options.tsv; break;
        case kHtml: file_option = &options.html; break;
        case kPart: file_option = &options.part; break;
        case kFilesFrom: file_option = &options.files_from; break;
        case kStopWords: file_option = &options.stop_words; break;
        case kWords:
          if (value != "design" && value != "visible") return usage_error("option --words needs \"design\" or \"visible\"");
          options.visible_words = value == "visible";
          break;
        case kReference: file_option = &options.reference; break;
        case kKeyness: file_option = &options.keyness; break;
        case kPhrases: file_option = &options.phrases; break;
        case kConcordance: file_option = &options.concordance; break;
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
  }
  const std::pair<std::string_view, const std::optional<std::string>*> outputs[] = {
      {"--output", &options.output}, {"--json", &options.json}, {"--corpus", &options.corpus},
      {"--tsv", &options.tsv},       {"--html", &options.html},     {"--keyness", &options.keyness},
      {"--phrases", &options.phrases},
      {"--concordance", &options.concordance}};
  std::string_view on_standard_output;
  for (const auto& [output_name, target] : outputs) {
    if (!target->has_value()) continue;
    if (options.list) return usage_error("--list cannot be combined with " + std::string(output_name));
    // A part holds what every output needs; the merge writes them.
    if (options.part) return usage_error("--part cannot be combined with " + std::string(output_name));
    if (**target != kStandardOutput) continue;
    if (!on_standard_output.empty()) {
      return usage_error(std::string(on_standard_output) + " and " + std::string(output_name) +
                         " cannot both be standard output");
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
  if (options.reference && *options.reference == kStandardOutput) {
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

bool OutputsDistinct(const BatchOptions& options, const BatchStreams& streams) {
  struct Named {
    std::string role;  // as the message names it
    std::string name;
    FileIdentity identity;
  };
  std::vector<Named> outputs;
  auto add_output = [&](std::string role, const std::optional<std::string>& name) {
    if (name) outputs.push_back({std::move(role), *name, IdentityOf(*name, /*written=*/true)});
  };
  if (options.part) {
    add_output("--part", options.part);
  } else {
    add_output(options.output ? "--output" : "the report", options.output.value_or(ReportFilePath()));
    add_output("--json", options.json);
    add_output("--corpus", options.corpus);
    add_output("--tsv", options.tsv);
    add_output("--html", options.html);
    add_output("--keyness", options.keyness);
    add_output("--phrases", options.phrases);
    add_output("--concordance", options.concordance);
  }
  std::vector<Named> inputs;
  if (options.files_from && *options.files_from != kStandardOutput) {
    inputs.push_back({"--files-from", *options.files_from, IdentityOf(*options.files_from, /*written=*/false)});
  }
  if (options.reference && !options.part) {
    inputs.push_back({"--reference", *options.reference, IdentityOf(*options.reference, /*written=*/false)});
  }
  for (const std::string& part : options.parts) {
    inputs.push_back({"the part " + Quoted(part), part, IdentityOf(part, /*written=*/false)});
  }
  for (size_t b = 0; b < outputs.size(); ++b) {
    if (outputs[b].identity.none) continue;
    for (size_t a = 0; a < b; ++a) {
      if (outputs[a].identity != outputs[b].identity) continue;
      PrintMessage(streams, outputs[a].role + " and " + outputs[b].role + " name the same file: " + outputs[b].name);
      return false;
    }
    for (const Named& input : inputs) {
      if (input.identity != outputs[b].identity) continue;
      PrintMessage(streams, outputs[b].role + " and " + input.role + " name the same file: " + outputs[b].name +
                                " (it would be written over an input)");
      return false;
    }
  }
  return true;
}

int BatchMain(const std::vector<std::string_view>& args, BatchStreams streams) {
  const CommandLine line = ParseCommandLine(args);
  switch (line.action) {
    case CommandLine::Action::kHelp:
      streams.out << UsageText();
      streams.out.flush();
      return streams.out ? kBatchDone : kBatchFailed;
    case CommandLine::Action::kVersion:
      streams.out << kProgram << ' ' << KEYW_VERSION << '\n' << kLicenceLines;
      streams.out.flush();
      return streams.out ? kBatchDone : kBatchFailed;
    case CommandLine::Action::kUsageError:
      PrintMessage(streams, line.error);
      streams.err << kUsageLine << "Try 'keyw-batch --help' for more information.\n";
      return kBatchUsage;
    case CommandLine::Action::kMerge:
      return MergeParts(line.options, streams);
    case CommandLine::Action::kRun:
      break;
  }
  return RunBatch(line.options, streams);
}

}  // namespace keyw
