// A page's named character references as a browser reads them, for a parser that knows
// fewer: libxml2 decodes HTML 4's 253 names, and only with their ";". The HTML standard
// has 2,231, and in text a browser reads the oldest names without a ";" too, taking the
// longest name that the characters begin with:
//   "&check;"  -> "✓"        "&copy 2024" -> "© 2024"     "&notit;" -> "¬it;"
//   "&amp"     -> "&"        "&amp;check;" -> "&check;"  "&bogus;" -> "&bogus;"
#pragma once

#include <string>
#include <string_view>

namespace keyw {

// Writes page to out with every named reference in its text that libxml2 would leave
// undecoded, or decode otherwise than the standard ("&lang;"), spelled as numeric
// references ("&#x2713;"), which the parser decodes; the rest is copied as it is.
// References inside tags, comments, <script> and <style> stay as they are. Returns false,
// leaving out untouched, when there is none to spell: the page can be read as it is.
bool SpellNamedReferences(std::string_view page, std::string& out);

}  // namespace keyw
