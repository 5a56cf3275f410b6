// What keyw-batch tells its user besides its outputs: the streams it writes to, its
// messages on standard error ("keyw-batch: <message>") and its exit status.
#pragma once

#include <cstddef>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "platform/failure.h"
#include "sources/page_source.h"

namespace keyw {

inline constexpr std::string_view kProgram = "keyw-batch";

enum BatchExitCode : int {
  kBatchDone = 0,
  kBatchFailed = 1,  // a file, the search or an output failed; no report was written
  kBatchUsage = 2,   // bad command line, or FOLDER names no folder
  // Done, but input was left out: a folder that could not be listed or entered, a
  // found page that was gone, could not be looked up or was no longer a regular file
  // when it was analysed, a page whose visible words were read with replacement
  // characters or not in the encoding it names, or (with --keep-going) a file that could
  // not be opened, read or scanned. Each is named on standard error with the reason; the report is what
  // the window writes for the same tree, less the files --keep-going left out.
  kBatchInputLeftOut = 3,
};

// Where the command writes. err_is_terminal turns the progress line on (unless quiet).
struct BatchStreams {
  std::ostream& out;
  std::ostream& err;
  bool err_is_terminal = false;
  std::istream* in = nullptr;  // for --files-from -; none: standard input is refused
  bool out_is_terminal = false;  // --list escapes what a terminal would take as commands
};

// Standard output as a terminal is to show what the outputs write there: every piece
// with what a terminal would take as commands escaped, line breaks and tabs kept
// (ForTerminal), as --list shows names; a failure to write terminal is a failure of this
// stream. An output writes standard output in one piece at its end (outputs/output.h), so
// no character is cut between two pieces. Not for a part, whose bytes are for a merge.
class TerminalOutputBuffer : public std::streambuf {
 public:
  explicit TerminalOutputBuffer(std::ostream& terminal) : terminal_(terminal) {}

 protected:
  std::streamsize xsputn(const char* bytes, std::streamsize count) override;
  int_type overflow(int_type byte) override;
  int sync() override;

 private:
  std::ostream& terminal_;
};

class TerminalOutput : private TerminalOutputBuffer, public std::ostream {
 public:
  explicit TerminalOutput(std::ostream& terminal) : TerminalOutputBuffer(terminal), std::ostream(this) {}
};

// A failure's message as the command names it: ended with "." unless its last byte
// already is "." or below, or "?", as the window's error box ends it (the window's own
// WithFinalStop), so that the command prints the window's text.
std::string FailureMessage(std::string message);

// One message line on standard error. On a terminal, control characters and bidi
// overrides in it (from file names) are escaped; into a file or a pipe it goes as is.
void PrintMessage(const BatchStreams& streams, std::string_view message);

// One message line for a failure (FailureMessage).
void PrintFailure(const BatchStreams& streams, std::string_view message);

// "passed over 7 archive records that hold no page: 3 requests, 1 revisit, 2 responses
// not 2xx, 1 crawl record" (the kinds that were found); nothing when none were.
void TellNotPages(const BatchStreams& streams, const NotPageTally& not_pages);

// How a run or a merge that wrote its outputs ends: the count of files --keep-going left
// out, and exit 3 when any input was left out.
int FinishedStatus(BatchStreams streams, size_t files_left_out, bool input_left_out);

}  // namespace keyw
