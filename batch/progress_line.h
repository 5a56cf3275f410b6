// The one-line progress display of keyw-batch on a terminal: "done/found path", redrawn
// in place and at most ten times a second.
#pragma once

#include <chrono>
#include <cstddef>
#include <iosfwd>
#include <mutex>
#include <string>
#include <string_view>

namespace keyw {

// Called from every analysing thread.
class ProgressLine {
 public:
  ProgressLine(std::ostream& err, bool enabled) : err_(err), enabled_(enabled) {}
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() { Clear(); }

  void Searching(size_t found);
  // total 0: not known (pages of archives are counted as they are read).
  void Analysed(size_t done, size_t total, std::string_view path);
  void Clear();

 private:
  static constexpr auto kInterval = std::chrono::milliseconds(100);
  static constexpr size_t kShownPathBytes = 60;

  bool Due();
  // A file name may hold escape sequences; they must not reach the terminal. Long
  // paths keep their end, where the file's own name is.
  static std::string Shown(std::string_view path);
  void Draw(const std::string& text);

  std::ostream& err_;
  const bool enabled_;
  std::mutex mutex_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace keyw
