// A temporary folder for trees made by a test; removed with everything in it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace keyw {

class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/keyw-search-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

  // Makes the files and folders named relative to the temporary folder: a name ending
  // in "/" is a folder; the folders on the way are made too.
  void Make(std::initializer_list<std::string> relatives) const {
    for (const std::string& relative : relatives) {
      const std::filesystem::path full = *this / relative;
      if (relative.ends_with('/')) {
        std::filesystem::create_directories(full);
      } else {
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full) << relative;
      }
    }
  }

 private:
  std::string path_;
};

}  // namespace keyw
