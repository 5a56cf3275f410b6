// Small text routines that the analysis steps share: trimming, and the text form that a
// line list gives to raw bytes, computed without building the list.
#pragma once

#include <string>
#include <string_view>

namespace keyw {

// text without the bytes 0x00..0x20 at either end (blanks, TAB, CR, LF and the other
// control bytes); bytes above 0x7F are never removed.
//   " \t a b \r\n" -> "a b",  "\0x\0" -> "x",  " \t " -> ""
std::string_view TrimText(std::string_view text);

// The text form of a line list whose text form was set to bytes, in one pass: every
// line break (CR LF, lone CR, lone LF) becomes CR LF, a CR LF follows the last line,
// and nothing from the first NUL on is kept.
//   "" -> "",  "a" -> "a\r\n",  "a\n\rb" -> "a\r\n\r\nb\r\n",  "a\r" -> "a\r\n",
//   "a\0b" -> "a\r\n",  "\0a" -> ""
std::string LineListTextOf(std::string_view bytes);

}  // namespace keyw
