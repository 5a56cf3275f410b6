// The memo's text of a page, as the single-file view shows it, without making it: every
// fragment with the bytes up to 0x20 trimmed off both ends, each non-empty one followed
// by a line break. On a page whose fragments overlap (quoted mail: many ">" before one
// "<") that text grows with the square of the page, so it is held as ranges of the
// page's text form instead, with the few numbers per fragment that positions need.
// Memory: the text form, a position per line break in it, and 32 bytes per shown
// fragment.
//
// Two measures of the text: characters of the code page with each line break as CR LF,
// two characters (the text the word context searches, "T"); and shown units, UTF-16
// code units with each line break as one unit and none after the last line (the text the
// memo shows, "S").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/report.h"

namespace keyw {

class CodePage;

class FragmentMemo {
 public:
  // text: the page's text form (every line break CR LF, nothing from a NUL on); start
  // and end: the parser's one-byte rule. The code page must outlive the memo.
  FragmentMemo(std::string text, char start, char end, const CodePage& code_page);
  FragmentMemo(const FragmentMemo&) = delete;
  FragmentMemo& operator=(const FragmentMemo&) = delete;

  uint64_t LineCount() const { return lines_; }
  // Shown units of S.
  uint64_t Size() const { return size_; }
  // Where line starts in S; line < LineCount().
  uint64_t LineStart(uint64_t line) const;
  // The line that holds position (the last one for Size()).
  uint64_t LineOf(uint64_t position) const;
  // The bytes of a line, without its line break.
  std::string_view LineBytes(uint64_t line) const;

  // What FindWordContext gives on T.
  WordContext FindContext(std::string_view word) const;
  // The shown position in S of the character at 0-based position in T, and the shown
  // length of the chars characters from there (which hold no line break).
  struct Shown {
    uint64_t start = 0;
    uint64_t length = 0;
  };
  Shown ShownRange(uint64_t char_position, uint64_t chars) const;

  // The whole of T; only for small texts (tests).
  std::string Text() const;

 private:
  struct Counts {
    uint64_t chars = 0;  // characters, CR LF as two
    uint64_t units = 0;  // UTF-16 units, CR LF as one
  };
  struct Checkpoint {
    uint64_t pos;
    Counts before;
  };
  Counts Measure(std::string_view bytes) const;
  // Counts of text_[0, pos); pos must not split a character or a CR LF.
  Counts Prefix(uint64_t pos) const;
  size_t FragmentOfLine(uint64_t line) const;
  // Byte where line `r` of fragment f begins (r = 0: the fragment's start).
  uint64_t LineStartByte(size_t f, uint64_t r) const;
  uint64_t BreaksBefore(uint64_t pos) const;  // CR LF pairs in text_[0, pos)
  void AddStretch(const std::vector<uint64_t>& starts, uint64_t end);

  const CodePage& code_page_;
  const std::string text_;
  std::vector<uint32_t> breaks_;  // where each CR LF stands
  std::vector<Checkpoint> checkpoints_;
  // Per shown fragment: its bytes [start, end) of the text, and what comes before it.
  std::vector<uint32_t> start_, end_;
  std::vector<uint64_t> lines_before_, units_before_, chars_before_;
  uint64_t lines_ = 0;
  uint64_t units_ = 0;  // of S with a line break after the last line too
  uint64_t chars_ = 0;  // of T
  uint64_t size_ = 0;
};

}  // namespace keyw
