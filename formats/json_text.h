// JSON strings from the program's byte strings, for the --json account and the other
// JSON that keyw-batch writes.
//
// Texts are held in the user's code page, and JSON is UTF-8. Each character is decoded
// in the code page and written as UTF-8 (in a UTF-8 code page a valid sequence is
// copied as it is); '"', '\' and the control bytes below 0x20 get JSON escapes. A byte
// that is not valid in the code page becomes the escape \uf7XX, the private-use code
// point U+F700 plus the byte's value, as the window shows it, so that every invalid
// byte stays distinct and can be told back:
//   "a\"b"                 -> "\"a\\\"b\""
//   "tab\there"            -> "\"tab\\there\""
//   "caf\xC3\xA9"  (UTF-8) -> "\"caf\xC3\xA9\""     (copied)
//   "caf\xE9"      (UTF-8) -> "\"caf\\uf7e9\""      (0xE9 alone is not valid UTF-8)
//   "\xEF"        (CP1251) -> "\"\xD0\xBF\""        (Cyrillic small pe)
#pragma once

#include <string>
#include <string_view>

namespace keyw {

class CodePage;

// Appends text as a quoted JSON string.
void AppendJsonString(std::string& out, std::string_view text, const CodePage& code_page);

}  // namespace keyw
