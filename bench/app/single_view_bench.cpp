// The window's single-file view on a hostile page: how time and memory grow with the
// page. Makes the page in a temporary folder, searches it through the window and times
// one click on it (the scan, the memo and the word tables).
//
//   QT_QPA_PLATFORM=offscreen build/bench/app/single_view_bench overlap|tags|mail MEGABYTES
//   QT_QPA_PLATFORM=offscreen build/bench/app/single_view_bench page FILE
//
// overlap: blocks of 30 ">" and one "<", so every block gives 30 fragments of 1 to 30
//          bytes (each shown as a memo line);
// tags:    "<b>wordy</b> " over and over;
// mail:    a message in one <pre> whose lines quote with "> ", ">> " and ">>> ", so the
//          fragments of all its ">" overlap: their text grows with the square of the page;
// page:    the page in FILE, as it is (bench/app/distinct_click_bench.sh makes pages of
//          distinct words and reads the peak memory of the whole run).
#include <QApplication>

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "app/file_list_box.h"
#include "app/folder_box.h"
#include "app/memo_box.h"
#include "app/progress_bar.h"
#include "app/unit1.h"
#include "app/word_table.h"

namespace fs = std::filesystem;

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: single_view_bench overlap|tags|mail MEGABYTES | page FILE\n");
    return 2;
  }
  const std::string kind = argv[1];
  char pattern[] = "/tmp/keyw-bench-XXXXXX";
  const fs::path root = ::mkdtemp(pattern);
  fs::create_directories(root / "site");
  size_t bytes = 0;
  if (kind == "page") {
    // Linked where it can be rather than copied: the page may be large.
    std::error_code error;
    fs::create_hard_link(argv[2], root / "site/page.htm", error);
    if (error) fs::copy_file(argv[2], root / "site/page.htm");
    bytes = static_cast<size_t>(fs::file_size(argv[2]));
  } else {
    bytes = static_cast<size_t>(std::atof(argv[2]) * 1e6);
    const std::string block = kind == "overlap" ? std::string(30, '>') + "<" : "<b>wordy</b> ";
    std::string page;
    page.reserve(bytes + block.size());
    if (kind == "mail") {
      page = "<html><body><pre>";
      for (int line = 0; page.size() < bytes; ++line) {
        page += std::string(static_cast<size_t>(1 + line % 3), '>') + " the linker cannot find the library path " +
                std::to_string(line) + "\n";
      }
      page += "</pre></body></html>\n";
    } else {
      while (page.size() < bytes) page += block;
    }
    std::ofstream(root / "site/page.htm", std::ios::binary) << page;
  }

  keyw::TForm1 form;
  form.SetReportPath((root / "keyw.txt").string());
  form.show();
  form.JvDirectoryBox1->setText(QString::fromStdString((root / "site").string()));
  form.Click(form.btnSearch);
  form.ListBox2->selectRowQuietly(0);

  rusage before{};
  ::getrusage(RUSAGE_SELF, &before);
  const auto start = std::chrono::steady_clock::now();
  form.ListBox2Click(form.ListBox2);
  app.processEvents();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage after{};
  ::getrusage(RUSAGE_SELF, &after);
  const auto cpu = [](const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  std::printf(
      "%s %.1f MB: click %.2f s (cpu %.2f s), memo %.1f MB%s, %lld memo lines, peak RSS %.0f MB (before the click %.0f MB)\n",
      kind.c_str(), bytes / 1e6, seconds, cpu(after) - cpu(before), form.MemoText().size() / 1e6,
      form.MemoModel() != nullptr ? " (held as ranges)" : "", static_cast<long long>(form.Memo1->lineCount()),
      after.ru_maxrss / 1024.0, before.ru_maxrss / 1024.0);
  // What the click left, in a line that two builds can compare: the memo's bytes and
  // shown size, both tables, the report, the frequent words and the progress bar.
  uint64_t digest = 14695981039346656037ull;
  const auto mix = [&digest](std::string_view bytes) {
    for (const char c : bytes) digest = (digest ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    digest = (digest ^ bytes.size()) * 1099511628211ull;
  };
  mix(form.MemoText());
  mix(std::to_string(form.Memo1->lineCount()) + " " + std::to_string(form.Memo1->toPlainText().size()));
  for (keyw::WordTable* table : {form.ListView1, form.ListView2}) {
    for (const auto& row : table->wordModel()->Rows()) {
      mix(row.caption);
      mix(row.word);
    }
  }
  mix(form.State().ReportList.Text());
  mix(form.State().FrequentWords);
  mix(std::to_string(form.ProgressBar->Max()) + " " + std::to_string(form.ProgressBar->Position()));
  std::printf("outputs %016llx: %zu + %zu rows, progress %lld/%lld\n", static_cast<unsigned long long>(digest),
              form.ListView1->wordModel()->Rows().size(), form.ListView2->wordModel()->Rows().size(),
              form.ProgressBar->Position(), form.ProgressBar->Max());
  fs::remove_all(root);
  return 0;
}
