// Fields of the tab-separated tables keyw-batch writes for spreadsheets (the corpus list,
// the keyword rows, the keyness list, the phrases, the concordance): UTF-8, one header
// line, every line ended by LF.
//
// A field is the text decoded in the code page and written as UTF-8; a byte that is not
// valid there becomes U+F700 plus the byte, as in the JSON account. Words are written
// exactly as counted, untrimmed, so the four bytes that would break a row are escaped:
//   "a\tb" -> "a\\tb",  "x\\y" -> "x\\\\y",  "l\nm\r" -> "l\\nm\\r",  "caf\xE9" (UTF-8) -> "caf\uF7E9"
// Nothing else is escaped (a spreadsheet reads other control bytes as they are).
#pragma once

#include <string>
#include <string_view>

namespace keyw {

class CodePage;

void AppendTsvField(std::string& out, std::string_view text, const CodePage& code_page);

// value with `decimals` digits after the point, whatever the locale: "0.1250"; never
// "-0.000" for a small negative value.
std::string FixedNumber(double value, int decimals);

}  // namespace keyw
