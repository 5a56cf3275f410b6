// A temporary folder for the files and trees a test makes; removed with everything in it
// when the test ends.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>

namespace keyw {

class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/keyw-test-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view relative) const { return path_ + "/" + std::string(relative); }

  // Writes bytes to the file named relative to the folder, making the folders on the
  // way; returns the file's path.
  std::string Write(std::string_view relative, std::string_view bytes) const {
    const std::filesystem::path full = *this / relative;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return full.string();
  }

  // Makes the files and folders named: a name ending in "/" is a folder; a file holds its
  // own name.
  void Make(std::initializer_list<std::string> relatives) const {
    for (const std::string& relative : relatives) {
      if (relative.ends_with('/')) {
        std::filesystem::create_directories(*this / relative);
      } else {
        Write(relative, relative);
      }
    }
  }

  std::string Read(std::string_view relative) const {
    std::ifstream in(*this / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  bool Exists(std::string_view relative) const { return std::filesystem::exists(*this / relative); }

 private:
  std::string path_;
};

}  // namespace keyw
