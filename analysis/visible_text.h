// The visible text of a web page, as a reader sees it: the text that libxml2's HTML
// parser gives, without the content of <script>, <style> and <template>, without
// comments and attributes, with every character reference and named entity decoded.
// Where a block of the page (a paragraph, a cell, a line break) begins or ends, the text
// gets a space, so that words of two blocks do not run together; inline markup
// ("<b>wo</b>rd") joins its text as the page shows it.
//   "<p>Fish &amp; chips</p><p>&#1087;ie<!-- x --></p><script>gt()</script>" -> "Fish & chips пie "
#pragma once

#include <string>
#include <string_view>

namespace keyw {

// Appends the visible text of page (UTF-8; its own charset declaration is not followed)
// to out, in UTF-8. Markup in error is read as a browser would read it, as well as
// libxml2 can: nothing is refused.
void AppendVisibleText(std::string_view page, std::string& out);

// Whether a file is taken whole as plain text rather than as a page: its name ends in
// ".txt", in any case.
bool IsPlainTextName(std::string_view path);

}  // namespace keyw
