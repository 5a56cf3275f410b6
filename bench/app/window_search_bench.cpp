// What the window's file list costs a search: generates a tree of empty pages in a
// temporary folder, times the window's search of it (through "Найти", with the list
// painting as it grows) beside `keyw-batch --list` on the same tree, and removes the tree.
//
//   QT_QPA_PLATFORM=offscreen build/bench/app/window_search_bench [FILES [FOLDERS [KEYW_BATCH]]]
//
// FILES defaults to 1,000,000 and FOLDERS to 1,000 (the files spread evenly over them);
// KEYW_BATCH to the keyw-batch built beside this program. The window should take at most
// three times as long as keyw-batch.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/file_list_box.h"
#include "app/folder_box.h"
#include "app/unit1.h"

namespace fs = std::filesystem;

namespace {

double CpuSeconds(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs `keyw-batch --list --quiet root` with its output thrown away; wall and CPU seconds.
bool TimeBatchList(const std::string& batch, const std::string& root, double* wall, double* cpu) {
  const double cpu_before = CpuSeconds(RUSAGE_CHILDREN);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::execl(batch.c_str(), batch.c_str(), "--list", "--quiet", root.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  *wall = Since(start);
  *cpu = CpuSeconds(RUSAGE_CHILDREN) - cpu_before;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  const long files = argc > 1 ? std::stol(argv[1]) : 1000000;
  const long folders = argc > 2 ? std::stol(argv[2]) : 1000;
  const std::string batch =
      argc > 3 ? argv[3] : (fs::path(argv[0]).parent_path() / "../../batch/keyw-batch").lexically_normal().string();
  if (files < 0 || folders < 1 || !fs::exists(batch)) {
    std::fprintf(stderr, "usage: window_search_bench [FILES [FOLDERS [KEYW_BATCH]]] (keyw-batch at %s?)\n",
                 batch.c_str());
    return 2;
  }

  char pattern[] = "/tmp/keyw-search-bench-XXXXXX";
  const fs::path root = ::mkdtemp(pattern);
  auto start = std::chrono::steady_clock::now();
  for (long d = 0; d < folders; ++d) {
    const fs::path folder = root / ("d" + std::to_string(d));
    fs::create_directory(folder);
    const long in_folder = files / folders + (d < files % folders ? 1 : 0);
    for (long f = 0; f < in_folder; ++f) {
      const std::string page = (folder / ("p" + std::to_string(f) + ".htm")).string();
      const int fd = ::open(page.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
      if (fd < 0) {
        std::perror(page.c_str());
        fs::remove_all(root);
        return 1;
      }
      ::close(fd);
    }
  }
  std::printf("tree: %ld empty pages in %ld folders, made in %.1f s\n", files, folders, Since(start));

  double batch_wall = 0, batch_cpu = 0;
  if (!TimeBatchList(batch, root.string(), &batch_wall, &batch_cpu)) {
    std::fprintf(stderr, "%s --list failed\n", batch.c_str());
    fs::remove_all(root);
    return 1;
  }

  keyw::TForm1 form;
  form.show();
  form.JvDirectoryBox1->setText(QString::fromStdString(root.string()));
  const double cpu_before = CpuSeconds(RUSAGE_SELF);
  start = std::chrono::steady_clock::now();
  form.btnSearch->click();
  const double window_wall = Since(start);
  const double window_cpu = CpuSeconds(RUSAGE_SELF) - cpu_before;
  const long listed = form.ListBox2->model()->rowCount();

  std::printf("keyw-batch --list: %.3f s (cpu %.3f s)\n", batch_wall, batch_cpu);
  std::printf("window search:     %.3f s (cpu %.3f s), %ld rows listed\n", window_wall, window_cpu, listed);
  std::printf("window / keyw-batch: %.2fx wall (target at most 3x)\n", window_wall / batch_wall);
  start = std::chrono::steady_clock::now();
  fs::remove_all(root);
  std::printf("tree removed in %.1f s\n", Since(start));
  return listed == files ? 0 : 1;
}
