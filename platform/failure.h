// The one failure type of the program. Platform and line-list operations throw it;
// the window catches it where a user action enters a handler and shows its message
// in the error box, and the batch command prints it. The message is held as bytes in
// the user's code page, exactly as it is shown.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace keyw {

class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& message) : std::runtime_error(message) {}

  // A failure whose window message names neither the file nor the reason ("Stream
  // write error"), with the same failure told in full for the batch command
  // ("Cannot write "/home/u/keyw.txt": No space left on device").
  Failure(const std::string& message, std::string in_full)
      : std::runtime_error(message), in_full_(std::move(in_full)) {}

  // The message with the file and the system's reason; what() where that names both.
  std::string InFull() const { return in_full_.empty() ? std::string(what()) : in_full_; }

 private:
  std::string in_full_;
};

// What failed, for the exception being handled: "Out of memory", a Failure told in full,
// or another standard exception's what(). Only for a catch block; an exception of any
// other type goes on.
std::string CaughtFailure();

// A path (or any name) in double quotes, as messages name it.
inline std::string Quoted(std::string_view path) { return "\"" + std::string(path) + "\""; }

}  // namespace keyw
