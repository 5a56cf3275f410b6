// A temporary folder for the hostile-input tests that can hold what ordinary helpers
// cannot clean up: folder chains deeper than PATH_MAX allows to name, and special files.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace keyw::hostile {

class HostileTree {
 public:
  HostileTree() {
    char pattern[] = "/tmp/keyw-hostile-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~HostileTree() {
    RemoveChain(path_, kChainName);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  HostileTree(const HostileTree&) = delete;
  HostileTree& operator=(const HostileTree&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view relative) const { return path_ + "/" + std::string(relative); }

  std::string Write(std::string_view relative, std::string_view bytes) const {
    const std::string full = *this / relative;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream(full, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return full;
  }

  std::string Read(std::string_view relative) const {
    std::ifstream in(*this / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Makes folders kChainName/kChainName/... `depth` deep below the tree, one at a time
  // relative to the last, so that no path longer than a name is ever handed to the
  // system, and calls at(depth_so_far, folder_fd) in each (1 = the top one) so that
  // files can be put in.
  template <typename At>
  void MakeChain(int depth, At&& at) const {
    int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 1; level <= depth && fd >= 0; ++level) {
      ::mkdirat(fd, kChainName, 0755);
      const int next = ::openat(fd, kChainName, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(fd);
      fd = next;
      if (fd >= 0) at(level, fd);
    }
    if (fd >= 0) ::close(fd);
  }

  static constexpr const char* kChainName = "d";

 private:
  // Removes a chain of folders named `name`, each holding files and the next one, from
  // the top: the grandchild is moved up beside the child, the child emptied and removed,
  // and the grandchild renamed into its place. Two descriptors at a time, any depth.
  static void RemoveChain(const std::string& top, const char* name) {
    const int top_fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top_fd < 0) return;
    for (;;) {
      const int child = ::openat(top_fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (child < 0) break;
      const bool has_grandchild = ::renameat(child, name, top_fd, "chain-next") == 0;
      // What is left in the child: plain files (and special files) only.
      const std::string child_path = top + "/" + name;
      std::error_code ignored;
      std::filesystem::remove_all(child_path, ignored);
      ::close(child);
      if (!has_grandchild || ::renameat(top_fd, "chain-next", top_fd, name) != 0) break;
    }
    ::close(top_fd);
  }

  std::string path_;
};

inline void WriteAt(int folder_fd, const char* name, std::string_view bytes) {
  const int fd = ::openat(folder_fd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t n = ::write(fd, bytes.data(), bytes.size());
  ::close(fd);
}

}  // namespace keyw::hostile
