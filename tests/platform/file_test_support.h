// Helpers for the tests of reading and replacing files: a file with given bytes, and the
// message of the failure an action throws.
#pragma once

#include <fstream>
#include <functional>
#include <string>

#include "platform/failure.h"

namespace keyw {

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// "(no failure)" when action throws none.
inline std::string FailureMessage(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "(no failure)";
}

}  // namespace keyw
