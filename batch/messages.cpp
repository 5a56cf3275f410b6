#include "batch/messages.h"

#include <ostream>

#include "formats/terminal_text.h"
#include "platform/code_page.h"
#include "platform/failure.h"

namespace keyw {

std::string FailureMessage(std::string message) {
  // A question ("are its paths NUL-separated (-0)?") is ended already.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.' && message.back() != '?') message += '.';
  return message;
}

void PrintMessage(const BatchStreams& streams, std::string_view message) {
  const std::string line = std::string(kProgram) + ": " + std::string(message);
  streams.err << (streams.err_is_terminal ? ForTerminal(line, CodePage::Current()) : line) << '\n';
  streams.err.flush();
}

void PrintFailure(const BatchStreams& streams, std::string_view message) {
  PrintMessage(streams, FailureMessage(std::string(message)));
}

int FinishedStatus(BatchStreams streams, size_t files_left_out, bool input_left_out) {
  if (files_left_out > 0) {
    PrintMessage(streams, "done, " + std::to_string(files_left_out) + (files_left_out == 1 ? " file" : " files") +
                              " left out");
  }
  return input_left_out ? kBatchInputLeftOut : kBatchDone;
}

}  // namespace keyw
