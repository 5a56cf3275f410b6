// Paths as messages show them (absolute and cleaned as text), what a path names, and the
// system's error texts with the "Cannot open file" and "Cannot create file" messages
// built from them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace keyw {

// path made absolute against the current folder and cleaned as text: repeated "/"
// collapse, "." and ".." are resolved ("/.." stays "/"). Links are not followed.
std::string AbsolutePath(std::string_view path);

// The system's text for an errno value in the user's language, without trailing
// blanks, line breaks and full stops.
std::string SystemErrorText(int error);

// "Cannot open file "<absolute path>". <system text>" and its siblings.
std::string CannotOpenMessage(std::string_view path, int error);
std::string CannotCreateMessage(std::string_view path, int error);

// What a path names, links followed. error is the errno of a lookup that failed (and
// then nothing else is set).
struct PathStatus {
  int error = 0;
  bool is_folder = false;
  bool is_regular = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
};
PathStatus LookUpPath(const std::string& path);

}  // namespace keyw
