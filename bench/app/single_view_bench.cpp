// The window's single-file view on a hostile page: how time and memory grow with the
// page. Makes the page in a temporary folder, searches it through the window and times
// one click on it (the scan, the memo and the word tables).
//
//   QT_QPA_PLATFORM=offscreen build/bench/app/single_view_bench overlap|tags|mail MEGABYTES
//
// overlap: blocks of 30 ">" and one "<", so every block gives 30 fragments of 1 to 30
//          bytes (each shown as a memo line);
// tags:    "<b>wordy</b> " over and over;
// mail:    a message in one <pre> whose lines quote with "> ", ">> " and ">>> ", so the
//          fragments of all its ">" overlap: their text grows with the square of the page.
#include <QApplication>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/file_list_box.h"
#include "app/folder_box.h"
#include "app/memo_box.h"
#include "app/unit1.h"

namespace fs = std::filesystem;

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: single_view_bench overlap|tags|mail MEGABYTES\n");
    return 2;
  }
  const std::string kind = argv[1];
  const size_t bytes = static_cast<size_t>(std::atof(argv[2]) * 1e6);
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

  char pattern[] = "/tmp/keyw-bench-XXXXXX";
  const fs::path root = ::mkdtemp(pattern);
  fs::create_directories(root / "site");
  std::ofstream(root / "site/page.htm", std::ios::binary) << page;
  page = std::string();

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
  std::printf("%s %.1f MB: click %.2f s, memo %.1f MB%s, %lld memo lines, peak RSS %.0f MB (before the click %.0f MB)\n",
              kind.c_str(), bytes / 1e6, seconds, form.MemoText().size() / 1e6,
              form.MemoModel() != nullptr ? " (held as ranges)" : "", static_cast<long long>(form.Memo1->lineCount()),
              after.ru_maxrss / 1024.0, before.ru_maxrss / 1024.0);
  fs::remove_all(root);
  return 0;
}
