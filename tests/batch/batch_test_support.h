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

#include <gtest/gtest.h>

#include "batch/batch_main.h"
#include "tests/support/temp_folder.h"

namespace keyw {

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
