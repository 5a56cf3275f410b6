// Text shown on a terminal: names of files and folders may hold bytes that a terminal
// takes as commands (escape sequences that set the title or clear the screen, C1
// controls such as CSI U+009B) or that turn the line around (bidi overrides). Shown
// on a terminal, those are escaped; what goes to files and pipes stays byte-exact.
#pragma once

#include <string>
#include <string_view>

namespace keyw {

class CodePage;

// text (in code_page) with every control character escaped:
//   bytes 0x00-0x1F and 0x7F      -> "\x1b", "\x07", ...
//   C1 controls U+0080-U+009F     -> "\u009b"
//   bidi controls U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069 -> "\u202e"
//   a byte not valid in the code page -> "\xff"
// Everything else, letters of any script included, stays as it is. With keep_lines, the
// text is shown as lines (an output on a terminal): line feeds, tabs and a CR before a
// line feed stay too.
std::string ForTerminal(std::string_view text, const CodePage& code_page, bool keep_lines = false);

}  // namespace keyw
