// Paths as messages show them, what a path names, and the system's error texts.
#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace keyw {

// Works on the text alone: links are not resolved and the path need not exist. In /home,
// "a/../b/./c" becomes "/home/b/c"; a trailing slash is dropped.
std::string AbsolutePath(std::string_view path) {
  std::string full;
  if (path.empty() || path.front() != '/') {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr && errno == ERANGE) {
      buffer.resize(buffer.size() * 2);
    }
    full = buffer.data();
    full += '/';
  }
  full += path;

  std::vector<std::string_view> parts;
  // The parts are views into full, so full must stay unchanged until clean is built.
  std::string_view rest(full);
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // At the root ".." has nothing to remove, so "/../a" gives "/a".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string clean;
  for (const std::string_view part : parts) {
    clean += '/';
    clean += part;
  }
  return clean.empty() ? "/" : clean;
}

// Closing dots and blanks are cut off, so a caller can go on with its own punctuation.
std::string SystemErrorText(int error) {
  char buffer[512];
  std::string text = ::strerror_r(error, buffer, sizeof buffer);  // GNU: returns the text
  while (!text.empty()) {
    const unsigned char last = static_cast<unsigned char>(text.back());
    if (last != '.' && last != ' ' && last != '\r' && last != '\n' && last != '\t') break;
    text.pop_back();
  }
  return text;
}

// error is a copy, so a getcwd in AbsolutePath that changes errno cannot alter the reason told.
std::string CannotOpenMessage(std::string_view path, int error) {
  return "Cannot open file \"" + AbsolutePath(path) + "\". " + SystemErrorText(error);
}

std::string CannotCreateMessage(std::string_view path, int error) {
  return "Cannot create file \"" + AbsolutePath(path) + "\". " + SystemErrorText(error);
}

// stat follows links, so a link to a folder counts as a folder and a dangling one gives ENOENT. On
// failure only error is filled in; for a pipe or device both is_folder and is_regular are false.
PathStatus LookUpPath(const std::string& path) {
  PathStatus status;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    status.error = errno;
    return status;
  }
  status.is_folder = S_ISDIR(st.st_mode);
  status.is_regular = S_ISREG(st.st_mode);
  status.device = static_cast<uint64_t>(st.st_dev);
  status.inode = static_cast<uint64_t>(st.st_ino);
  status.size = static_cast<uint64_t>(st.st_size);
  return status;
}

}  // namespace keyw
