// Times the folder-tree search over a large real tree against find(1) on the same tree
// with the same masks, and prints both counts, both times and their ratio.
//
//   build/bench/search/search_bench [ROOT] [RUNS]
//
// ROOT defaults to the Rust documentation of the first rustup toolchain
// (~/.rustup/toolchains/*/share/doc/rust/html), else /usr. Each side runs once to warm
// the caches, then RUNS times (default 7), alternating; the median and the best are shown.
#include <glob.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "search/file_search.h"
#include "search/masks.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kDefaultMasks[] = "*.htm;*html;*.txt";
const char kFindTests[] = R"( \( -iname '*.htm' -o -iname '*html' -o -iname '*.txt' \))";

std::string DefaultRoot() {
  const char* home = getenv("HOME");
  if (home != nullptr) {
    const std::string pattern = std::string(home) + "/.rustup/toolchains/*/share/doc/rust/html";
    glob_t found;
    if (glob(pattern.c_str(), GLOB_ONLYDIR, nullptr, &found) == 0 && found.gl_pathc > 0) {
      std::string root = found.gl_pathv[0];
      globfree(&found);
      return root;
    }
    globfree(&found);
  }
  return "/usr";
}

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

struct Timed {
  long long count = 0;
  double seconds = 0;
};

Timed RunSearch(const std::string& root) {
  keyw::FileSearch search;
  search.SetRootDirectory(root);
  search.SetFileMasks(keyw::SplitMasks(kDefaultMasks));
  Timed result;
  long long entries = 0;
  search.OnFindFile = [&result](std::string_view path) { result.count += !path.empty(); };
  search.OnProgress = [&entries] { ++entries; };
  const auto start = Clock::now();
  search.Search();
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return result;
}

Timed RunCommand(const std::string& command) {
  Timed result;
  const auto start = Clock::now();
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  if (fscanf(pipe, "%lld", &result.count) != 1) result.count = -1;
  pclose(pipe);
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return result;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::string root = argc > 1 ? argv[1] : DefaultRoot();
  const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 7;
  const std::string find_command =
      "find " + ShellQuoted(root) + " -type f" + kFindTests + " 2>/dev/null | wc -l";

  RunSearch(root);
  RunCommand(find_command);
  std::vector<double> search_times;
  std::vector<double> find_times;
  long long search_count = 0;
  long long find_count = 0;
  for (int i = 0; i < runs; ++i) {
    const Timed ours = RunSearch(root);
    const Timed theirs = RunCommand(find_command);
    search_times.push_back(ours.seconds);
    find_times.push_back(theirs.seconds);
    search_count = ours.count;
    find_count = theirs.count;
  }

  const double search_median = Median(search_times);
  const double find_median = Median(find_times);
  const double search_best = *std::min_element(search_times.begin(), search_times.end());
  const double find_best = *std::min_element(find_times.begin(), find_times.end());
  printf("root: %s (%d runs after a warm-up)\n", root.c_str(), runs);
  printf("%-8s %10s %12s %12s\n", "", "files", "median ms", "best ms");
  printf("%-8s %10lld %12.1f %12.1f\n", "search", search_count, search_median * 1e3, search_best * 1e3);
  printf("%-8s %10lld %12.1f %12.1f\n", "find", find_count, find_median * 1e3, find_best * 1e3);
  printf("ratio search/find: median %.2f, best %.2f\n", search_median / find_median,
         search_best / find_best);
  if (search_count != find_count) {
    // find -type f leaves out links to files and does not enter links to folders; the
    // search follows both, like find -L, and counts any entry that is no folder.
    const std::string follow_command =
        "find -L " + ShellQuoted(root) + " ! -type d" + kFindTests + " 2>/dev/null | wc -l";
    printf("counts differ; find -L ... ! -type d counts %lld\n", RunCommand(follow_command).count);
  }
  return search_count == find_count ? 0 : 1;
}
