// What the window costs over the bare analysis: copies a fixed set of real HTML pages
// into a temporary folder (or, with PAGES "all", takes the whole tree where it is),
// searches it through the window, and times the same files analysed without a window on
// one thread, by keyw-batch on every core, and by the window's batch run.
//
//   QT_QPA_PLATFORM=offscreen build/bench/app/window_batch_bench [PAGES|all] [DOCS_ROOT]
//
// PAGES defaults to 2000; DOCS_ROOT to the Rust documentation of the stable toolchain.
// keyw-batch is the one built beside this benchmark (build/batch/keyw-batch).
#include <QApplication>
#include <QLineEdit>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/file_analysis.h"
#include "app/file_list_box.h"
#include "app/folder_box.h"
#include "app/unit1.h"
#include "platform/code_page.h"
#include "platform/collation.h"
#include "search/file_search.h"
#include "search/masks.h"

namespace fs = std::filesystem;

namespace {

std::string DefaultDocs() {
  const char* home = std::getenv("HOME");
  const fs::path toolchains = fs::path(home ? home : "/root") / ".rustup/toolchains";
  std::vector<fs::path> candidates;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(toolchains, ec)) {
    const fs::path html = entry.path() / "share/doc/rust/html";
    if (fs::is_directory(html)) candidates.push_back(html);
  }
  std::sort(candidates.begin(), candidates.end());
  for (const fs::path& p : candidates) {
    if (p.string().find("stable") != std::string::npos) return p.string();
  }
  return candidates.empty() ? std::string() : candidates.front().string();
}

// Wall-clock and CPU seconds (user and system, all threads) since a mark. CPU time is
// what other work on a shared machine disturbs least.
struct Mark {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  double cpu = CpuSeconds();
  long faults = PageFaults();
  static long PageFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
  }
  static double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  double Wall() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(); }
  double Cpu() const { return CpuSeconds() - cpu; }
  long Faults() const { return PageFaults() - faults; }
};

// Runs keyw-batch over folder, writing its report to report; wall and CPU seconds.
std::pair<double, double> RunKeywBatch(const std::string& keyw_batch, const std::string& folder,
                                       const std::string& report) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl(keyw_batch.c_str(), keyw_batch.c_str(), "--quiet", "--output", report.c_str(), folder.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "keyw-batch failed (%s)\n", keyw_batch.c_str());
    return {0, 0};
  }
  return {wall, usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                    (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6};
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  const bool whole_tree = argc > 1 && std::string(argv[1]) == "all";
  const size_t pages = argc > 1 && !whole_tree ? std::stoul(argv[1]) : 2000;
  const std::string docs = argc > 2 ? argv[2] : DefaultDocs();
  if (docs.empty() || !fs::is_directory(docs)) {
    std::fprintf(stderr, "no documentation tree found; give DOCS_ROOT\n");
    return 2;
  }
  const std::string keyw_batch =
      (fs::path(argv[0]).parent_path() / "../../batch/keyw-batch").lexically_normal().string();

  char pattern[] = "/tmp/keyw-bench-XXXXXX";
  const fs::path root = ::mkdtemp(pattern);
  fs::path site = docs;
  uintmax_t bytes = 0;
  if (whole_tree) {
    for (const auto& entry : fs::recursive_directory_iterator(docs)) {
      if (entry.is_regular_file()) bytes += entry.file_size();
    }
  } else {
    // A deterministic subset: the first PAGES .html files in sorted path order.
    std::vector<fs::path> all;
    for (const auto& entry : fs::recursive_directory_iterator(docs)) {
      if (entry.is_regular_file() && entry.path().extension() == ".html") all.push_back(entry.path());
    }
    std::sort(all.begin(), all.end());
    all.resize(std::min(all.size(), pages));
    site = root / "site";
    for (const fs::path& page : all) {
      const fs::path target = site / fs::relative(page, docs);
      fs::create_directories(target.parent_path());
      fs::copy_file(page, target);
      bytes += fs::file_size(page);
    }
  }
  const double mb = static_cast<double>(bytes) / 1e6;

  keyw::TForm1 form;
  form.SetReportPath((root / "keyw.txt").string());
  form.show();
  form.JvDirectoryBox1->setText(QString::fromStdString(site.string()));
  form.Click(form.btnSearch);
  const size_t files = form.ListBox2->fileModel()->Count();

  // Windowless: the same files, in the same order, one after another.
  std::vector<std::string> listed;
  for (size_t i = 0; i < files; ++i) listed.push_back(form.ListBox2->fileModel()->At(i));
  Mark start;
  size_t report_bytes = 0;
  for (const std::string& path : listed) {
    report_bytes += keyw::AnalyseFile(path, path, keyw::CodePage::Current(), keyw::Collator::Current()).report_line.size();
  }
  const double bare = start.Wall();
  const double bare_cpu = start.Cpu();
  const long bare_faults = start.Faults();

  // keyw-batch warms the page cache for the window as the bare run did for it.
  const auto [batch, batch_cpu] = RunKeywBatch(keyw_batch, site.string(), (root / "keyw-batch.txt").string());

  start = Mark();
  form.Click(form.Button3);
  const double window = start.Wall();
  const double window_cpu = start.Cpu();
  const long window_faults = start.Faults();

  std::printf("pages: %zu files, %.1f MB (report lines %zu bytes)\n", files, mb, report_bytes);
  std::printf("without window: %.3f s (cpu %.3f s, %ld page faults)  %.0f files/s  %.1f MB/s\n", bare, bare_cpu,
              bare_faults, files / bare, mb / bare);
  std::printf("window batch:   %.3f s (cpu %.3f s, %ld page faults)  %.0f files/s  %.1f MB/s\n", window, window_cpu,
              window_faults, files / window, mb / window);
  std::printf("keyw-batch:     %.3f s (cpu %.3f s)  %.0f files/s  %.1f MB/s\n", batch, batch_cpu, files / batch,
              mb / batch);
  std::printf("window batch / keyw-batch: %.2fx wall (target at most 1.5x), %.2fx cpu\n", window / batch,
              window_cpu / batch_cpu);
  std::printf("window cpu over the bare analysis: %+.1f%%\n", (window_cpu / bare_cpu - 1) * 100);
  // A faster run that wrote another report would be no gain.
  auto read = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const bool same = read(root / "keyw.txt") == read(root / "keyw-batch.txt");
  std::printf("reports of the window and keyw-batch: %s\n", same ? "identical" : "DIFFERENT");
  fs::remove_all(root);
  return same ? 0 : 1;
}
