// Times the whole analysis of one file without a window (scan, word step, counting and
// selection) and prints the throughput, the growth from 1 MB to 64 MB and the time of a
// file that holds one word a million times; then pages made only of distinct words
// (1, 4, 16 and 64 MB) beside the repeated page, with each one's peak memory.
//
//   cmake --build build --target chain_bench && build/bench/analysis/chain_bench [PAGE]
//   build/bench/analysis/chain_bench --tree [ROOT]
//
// --tree analyses every file of a real tree (ROOT, by default the first rustup
// toolchain's documentation; the window's masks) once, on one thread, as keyw-batch
// does, and prints MB per CPU-second: each page has words of its own there, unlike a
// repeated page.
//
// PAGE defaults to a large page of the Rust documentation of the first rustup toolchain
// (std/vec/struct.Vec.html, else std/primitive.str.html); it is repeated into files of
// 1, 8 and 64 MB in a temporary folder. Each file is analysed once to warm the caches,
// then a few times; the best time counts. Times are the CPU time of the process (user
// and system, so page faults count), which other work on the machine disturbs less than
// the wall clock. UTF-8 and ICU's root collation throughout.
#include <glob.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "analysis/file_analysis.h"
#include "analysis/tag_text_parser.h"
#include "analysis/word_counts.h"
#include "analysis/word_normaliser.h"
#include "platform/code_page.h"
#include "platform/collation.h"
#include "platform/file_reading.h"
#include "search/file_search.h"
#include "search/masks.h"

namespace {

double CpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::string FirstMatch(const std::string& pattern) {
  glob_t found{};
  std::string path;
  if (::glob(pattern.c_str(), 0, nullptr, &found) == 0 && found.gl_pathc > 0) path = found.gl_pathv[0];
  ::globfree(&found);
  return path;
}

std::string DefaultPage() {
  const char* home = getenv("HOME");
  const std::string base = std::string(home ? home : "/root") + "/.rustup/toolchains/*/share/doc/rust/html/std/";
  for (const char* name : {"vec/struct.Vec.html", "primitive.str.html"}) {
    if (std::string path = FirstMatch(base + name); !path.empty()) return path;
  }
  return {};
}

void WriteRepeated(const std::string& path, const std::string& page, size_t bytes) {
  std::string text;
  text.reserve(bytes + page.size());
  while (text.size() < bytes) text += page;
  text.resize(bytes);
  std::ofstream(path, std::ios::binary) << text;
}

template <typename Action>
double BestSeconds(int runs, Action&& action) {
  action();  // warm-up
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const double start = CpuSeconds();
    action();
    best = std::min(best, CpuSeconds() - start);
  }
  return best;
}

std::string DefaultTree() {
  const char* home = getenv("HOME");
  return FirstMatch(std::string(home ? home : "/root") + "/.rustup/toolchains/*/share/doc/rust/html");
}

int TreeMode(const std::string& root) {
  if (root.empty()) {
    std::fprintf(stderr, "No documentation tree found; name one: chain_bench --tree ROOT\n");
    return 2;
  }
  std::vector<std::string> files;
  keyw::FileSearch search;
  search.SetRootDirectory(root);
  search.SetFileMasks(keyw::SplitMasks("*.htm;*html;*.txt"));
  search.OnFindFile = [&](std::string_view path) { files.emplace_back(path); };
  search.Search();
  const keyw::CodePage& code_page = keyw::CodePage::Current();
  const keyw::Collator& collator = keyw::Collator::Current();
  // A first pass reads every file into the page cache.
  unsigned long long bytes = 0;
  for (const std::string& path : files) {
    if (const auto text = keyw::ReadRegularFile(path)) bytes += text->size();
  }
  const double start = CpuSeconds();
  unsigned long long report_bytes = 0;
  for (const std::string& path : files) {
    report_bytes += keyw::AnalyseFile(path, path, code_page, collator).report_line.size();
  }
  const double seconds = CpuSeconds() - start;
  std::printf("tree: %s\n%zu files, %.1f MB, %.3f CPU-seconds: %.1f MB per CPU-second, %.0f files per CPU-second"
              " (report lines %llu bytes)\n",
              root.c_str(), files.size(), static_cast<double>(bytes) / 1e6, seconds,
              static_cast<double>(bytes) / 1e6 / seconds, static_cast<double>(files.size()) / seconds, report_bytes);
  // What the window's progress bar adds: the range of the selection measured too.
  const double range_start = CpuSeconds();
  for (const std::string& path : files) {
    keyw::AnalyseFile(path, path, code_page, collator, keyw::AnalysisOptions{.selection_range = true});
  }
  const double range_seconds = CpuSeconds() - range_start;
  std::printf("with the selection's range, as the window's batch run analyses: %.3f CPU-seconds (%+.0f%%)\n",
              range_seconds, (range_seconds / seconds - 1) * 100);
  return 0;
}

// A page of distinct nine-letter words, about `bytes` long.
void WriteDistinctWords(const std::string& path, size_t bytes) {
  std::string text = "<p>";
  text.reserve(bytes + 16);
  for (unsigned long long i = 0; text.size() + 10 < bytes; ++i) {
    unsigned long long x = i * 2654435761ull % 5429503678976ull;  // 26^9
    for (int k = 0; k < 9; ++k, x /= 26) text += static_cast<char>('a' + x % 26);
    text += ' ';
  }
  text += "</p>";
  std::ofstream(path, std::ios::binary) << text;
}

// Analyses path in a child process: its CPU seconds and peak resident memory in bytes.
std::pair<double, long long> AnalyseInChild(const std::string& path, const keyw::CodePage& code_page,
                                            const keyw::Collator& collator) {
  const pid_t child = ::fork();
  if (child == 0) {
    keyw::AnalyseFile(path, path, code_page, collator);
    ::_exit(0);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  const double seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  return {seconds, static_cast<long long>(usage.ru_maxrss) * 1024};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--tree") return TreeMode(argc > 2 ? argv[2] : DefaultTree());
  const std::string page_path = argc > 1 ? argv[1] : DefaultPage();
  if (page_path.empty()) {
    std::fprintf(stderr, "No page found; name one: chain_bench PAGE\n");
    return 2;
  }
  const std::string page = keyw::ReadWholeFile(page_path);
  char pattern[] = "/tmp/keyw-chain-bench-XXXXXX";
  const std::string folder = ::mkdtemp(pattern);

  const auto utf8 = keyw::CodePage::ForName("UTF-8");
  const keyw::Collator root("", *utf8);
  std::printf("page: %s (%zu bytes)\n\n", page_path.c_str(), page.size());
  std::printf("%-22s %10s %10s %12s %12s %10s\n", "file", "seconds", "MB/s", "fragments", "words", "rows");

  double seconds_1mb = 0, seconds_64mb = 0;
  for (const size_t megabytes : {1, 8, 64}) {
    const std::string path = folder + "/page_" + std::to_string(megabytes) + "mb.htm";
    WriteRepeated(path, page, megabytes << 20);
    keyw::FileAnalysis analysis;
    const double seconds = BestSeconds(megabytes >= 64 ? 3 : 5, [&] {
      analysis = keyw::AnalyseFile(path, path, *utf8, root);
    });
    (megabytes == 1 ? seconds_1mb : seconds_64mb) = seconds;
    std::printf("%-22s %10.4f %10.1f %12lld %12lld %10zu\n", ("page " + std::to_string(megabytes) + " MB").c_str(),
                seconds, static_cast<double>(megabytes) / seconds, analysis.fragment_count, analysis.word_count,
                analysis.table1.size());
    if (megabytes == 64) {
      // Where the time goes: the scan alone, then the scan with the word step.
      keyw::TagTextParser parser;
      keyw::LineList rule;
      for (const std::string_view line : keyw::kProgramParserRule) rule.Append(line);
      parser.SetParser(rule);
      // As the analysis does: the file read whole, its fragments cut where they stand.
      const auto scan_file = [&](const keyw::TagTextParser::FragmentHandler& handler) {
        const std::string bytes = keyw::ReadWholeFile(path);
        parser.ScanFileBytesRawFragments(bytes, handler);
      };
      const double scan = BestSeconds(3, [&] { scan_file([](std::string_view) {}); });
      const double scan_and_words = BestSeconds(3, [&] {
        keyw::WordCounts counts;
        keyw::WordNormaliser normaliser(*utf8);
        normaliser.SetWordSink(&counts);
        scan_file([&](std::string_view fragment) { normaliser.AddFragment(fragment); });
        (void)normaliser.Finish();
      });
      std::printf("  of which: read and scan %.4f s, word step and counting %.4f s, selection %.4f s\n", scan,
                  scan_and_words - scan, seconds - scan_and_words);
    }
  }
  std::printf("\n64 MB / 1 MB time: %.1fx (linear would be 64x)\n\n", seconds_64mb / seconds_1mb);

  {
    const std::string path = folder + "/one_word.htm";
    std::string text = "<p>";
    for (int i = 0; i < 1000000; ++i) text += "word ";
    text += "</p>";
    std::ofstream(path, std::ios::binary) << text;
    keyw::FileAnalysis analysis;
    const double seconds = BestSeconds(3, [&] { analysis = keyw::AnalyseFile(path, path, *utf8, root); });
    std::printf("one word x 1,000,000 (%zu bytes): %.4f s, %lld words, rows: %s %s\n", text.size(), seconds,
                analysis.word_count, analysis.table1.empty() ? "-" : analysis.table1[0].caption.c_str(),
                analysis.table1.empty() ? "-" : analysis.table1[0].word.c_str());
  }

  // Pages of distinct words against the repeated page, each analysed in a process of its
  // own so that its peak memory is its own.
  std::printf("\n%-26s %10s %10s %12s %14s\n", "file", "CPU s", "x repeated", "peak MB", "peak / size");
  for (const size_t megabytes : {1, 4, 16, 64}) {
    const std::string repeated = folder + "/repeated.htm";
    const std::string distinct = folder + "/distinct.htm";
    WriteRepeated(repeated, page, megabytes << 20);
    WriteDistinctWords(distinct, megabytes << 20);
    const double repeated_seconds = AnalyseInChild(repeated, *utf8, root).first;
    const auto [seconds, peak] = AnalyseInChild(distinct, *utf8, root);
    std::printf("%-26s %10.3f %10.1f %12.1f %14.2f\n", ("distinct words " + std::to_string(megabytes) + " MB").c_str(),
                seconds, seconds / repeated_seconds, static_cast<double>(peak) / 1e6,
                static_cast<double>(peak) / static_cast<double>(megabytes << 20));
  }
  std::filesystem::remove_all(folder);
  return 0;
}
