// Helpers for the batch command's tests: a temporary folder tree made by the test, and
// running the command in-process with captured streams.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_run.h"

namespace keyw {

class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/keyw-batch-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view relative) const { return path_ + "/" + std::string(relative); }

  // Writes bytes to the file named relative to the folder, making the folders on the way.
  void Write(std::string_view relative, std::string_view bytes) const {
    const std::filesystem::path full = *this / relative;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  std::string Read(std::string_view relative) const {
    std::ifstream in(*this / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  bool Exists(std::string_view relative) const { return std::filesystem::exists(*this / relative); }

 private:
  std::string path_;
};

struct BatchResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

inline BatchResult RunBatchCommand(const std::vector<std::string>& args, bool err_is_terminal = false) {
  std::ostringstream out;
  std::ostringstream err;
  const std::vector<std::string_view> views(args.begin(), args.end());
  BatchResult result;
  result.exit_code = BatchMain(views, {out, err, err_is_terminal});
  result.out = out.str();
  result.err = err.str();
  return result;
}

// `count` copies of word, each followed by a blank.
inline std::string Repeat(std::string_view word, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += word;
    text += ' ';
  }
  return text;
}

}  // namespace keyw
