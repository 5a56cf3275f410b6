// Helpers for the analysis tests: a temporary folder, files with given bytes, the
// entries of a line list, the message of a failure and the word tables' rows.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "analysis/file_analysis.h"
#include "analysis/keyword_selection.h"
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

// The rows of the two word tables as the selection adds them.
class RecordingTables final : public KeywordTables {
 public:
  void ClearTable1() override { table1.clear(); }
  void AddRow(int table, std::string_view caption, std::string_view word) override {
    (table == 1 ? table1 : table2).push_back(TableRow{std::string(caption), std::string(word)});
  }
  std::vector<TableRow> table1, table2;
};

}  // namespace keyw::testing_support
