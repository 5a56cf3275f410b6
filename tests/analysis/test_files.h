// Helpers for the analysis tests: a temporary folder, files with given bytes, the
// entries of a line list and the message of a failure.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "analysis/line_list.h"
#include "platform/failure.h"
#include "tests/support/temp_folder.h"

namespace keyw::testing_support {

using keyw::TempFolder;

inline std::string WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

inline std::vector<std::string> Entries(const LineList& list) {
  std::vector<std::string> out;
  for (size_t i = 0; i < list.Count(); ++i) out.emplace_back(list[i]);
  return out;
}

inline LineList ListOf(const std::vector<std::string>& entries) {
  LineList list;
  for (const std::string& entry : entries) list.Append(entry);
  return list;
}

// The message of the Failure that action throws; "" when it throws none.
inline std::string FailureMessage(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "";
}

}  // namespace keyw::testing_support
