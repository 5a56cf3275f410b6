/*
 * Turns messages into lines on the error stream and escapes text bound for a terminal. Failures,
 * the tally of passed-over records and the closing count of files all go through PrintMessage, so
 * the prefix, the escaping and the flush happen in one place. The stream buffer works apart from
 * this: it escapes what is written through it and hands it on at once, keeping nothing itself.
 */
#include "batch/messages.h"

#include <ostream>

#include "formats/terminal_text.h"
#include "platform/code_page.h"
#include "platform/failure.h"

namespace keyw {

std::streamsize TerminalOutputBuffer::xsputn(const char* bytes, std::streamsize count) {
  const std::string shown =
      ForTerminal(std::string_view(bytes, static_cast<size_t>(count)), CodePage::Current(), /*keep_lines=*/true);
  terminal_.write(shown.data(), static_cast<std::streamsize>(shown.size()));
  // Answers with the caller's count, not the escaped length, which can differ; a shorter count
  // would make the ostream above go bad.
  return terminal_ ? count : 0;
}

TerminalOutputBuffer::int_type TerminalOutputBuffer::overflow(int_type byte) {
  // End-of-file brings no byte to write, so this must answer with a value that does not read as
  // failure.
  if (traits_type::eq_int_type(byte, traits_type::eof())) return traits_type::not_eof(byte);
  const char one = traits_type::to_char_type(byte);
  return xsputn(&one, 1) == 1 ? byte : traits_type::eof();
}

int TerminalOutputBuffer::sync() {
  terminal_.flush();
  return terminal_ ? 0 : -1;
}

// The last byte is compared as unsigned, so one from 0x80 up counts as above '.' and gets its stop
// even where char is signed.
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

void TellNotPages(const BatchStreams& streams, const NotPageTally& not_pages) {
  const long long total = not_pages.Total();
  if (total == 0) return;
  static constexpr const char* kKinds[kNotPageKinds][2] = {{"request", "requests"},
                                                           {"revisit", "revisits"},
                                                           {"response not 2xx", "responses not 2xx"},
                                                           {"crawl record", "crawl records"}};
  std::string text = "passed over " + std::to_string(total) + " archive record" + (total == 1 ? "" : "s") +
                     " that hold no page:";
  const char* separator = " ";
  for (size_t kind = 0; kind < kNotPageKinds; ++kind) {
    const long long count = not_pages.counts[kind];
    if (count == 0) continue;
    text += separator + std::to_string(count) + " " + kKinds[kind][count == 1 ? 0 : 1];
    separator = ", ";
  }
  PrintMessage(streams, text);
}

// The count only shapes the message: a caller that left files out must also pass input_left_out as
// true to get the other status.
int FinishedStatus(BatchStreams streams, size_t files_left_out, bool input_left_out) {
  if (files_left_out > 0) {
    PrintMessage(streams, "done, " + std::to_string(files_left_out) + (files_left_out == 1 ? " file" : " files") +
                              " left out");
  }
  return input_left_out ? kBatchInputLeftOut : kBatchDone;
}

}  // namespace keyw
