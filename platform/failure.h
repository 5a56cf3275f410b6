// The one failure type of the program. Platform and line-list operations throw it;
// the window catches it where a user action enters a handler and shows its message
// in the error box, and the batch command prints it. The message is held as bytes in
// the user's code page, exactly as it is shown.
#pragma once

#include <stdexcept>
#include <string>

namespace keyw {

class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace keyw
