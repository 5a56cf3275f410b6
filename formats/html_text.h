// Text for HTML pages (the report page of keyw-batch): every text from a tree (paths,
// words, the folder, the masks) decoded in the code page and escaped, so that a file
// named "<img src=x onerror=alert(1)>.htm" shows as text and a name cannot turn the text
// around.
#pragma once

#include <string>
#include <string_view>

namespace keyw {

class CodePage;

// Text for an HTML text node or a quoted attribute value: decoded in the code page as
// UTF-8, with & < > " ' as character references and the other control characters as
// their visible pictures (U+2400 and on), so that a word's tab shows.
void AppendHtmlText(std::string& out, std::string_view text, const CodePage& code_page);

}  // namespace keyw
