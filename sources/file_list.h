// Pages that are files on disk: a list of paths as a page source, and the list that
// --files-from names, read and split into paths.
#pragma once

#include <atomic>
#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "sources/page_source.h"

namespace keyw {

// The files of a list, each looked up and then read from disk by the thread that
// analyses it.
class FileListSource final : public PageSource {
 public:
  explicit FileListSource(std::vector<std::string> files) : files_(std::move(files)) {}
  std::optional<size_t> Total() const override { return files_.size(); }
  bool Next(PageAdmission& admission, size_t stop_after, SourcePage* page) override;

 private:
  std::vector<std::string> files_;
  std::atomic<size_t> next_{0};
};

// The paths a file list names: each ends with the separator (NUL, or a line break), the
// last one may go without. name "-" reads in (standard input; none: refused). Throws
// Failure for a list that cannot be read or cannot be one, as soon as that shows, so that
// a device that never ends (/dev/zero) is refused at once: an empty path, a path longer
// than any the system opens, a NUL byte in a list of lines.
std::vector<std::string> ReadFileList(const std::string& name, std::istream* in, char separator);

}  // namespace keyw
