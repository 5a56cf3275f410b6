// Helpers for the batch command's tests: a temporary folder tree made by the test, and
// running the command in-process with captured streams.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "batch/batch_main.h"
#include "tests/support/temp_folder.h"

namespace keyw {

struct BatchResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs a shell command line (keyw-batch in a process of its own: under another locale,
// or limits) that sends its standard error to the file err_path: its exit code, its
// standard output and that file.
inline BatchResult RunShellCommand(const std::string& command, const std::string& err_path) {
  BatchResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.out.append(buffer, n);
  const int status = ::pclose(pipe);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream err(err_path, std::ios::binary);
  result.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
  return result;
}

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

// A test with a folder of its own, whose runs are quiet and write their report there.
class QuietRunTest : public ::testing::Test {
 protected:
  BatchResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--quiet", "--output", tree_ / "keyw.txt"});
    return RunBatchCommand(args);
  }
  TempFolder tree_;
};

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
