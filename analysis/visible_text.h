// The visible text of a web page, as a reader sees it: the text that libxml2's HTML
// parser gives, without the content of <script>, <style> and <template>, without
// comments and attributes, with every character reference and named entity decoded.
// Where a block of the page (a paragraph, a cell, a line break) begins or ends, the text
// gets a line break, so that words of two blocks do not run together and a sentence ends
// there; a line break in the page's text shows as a blank, as a browser shows it (but in
// <pre> and <textarea>); inline markup ("<b>wo</b>rd") joins its text as the page shows it.
//   "<p>Fish &amp;\nchips</p><p>&#1087;ie<!-- x --></p><script>gt()</script>" -> "Fish & chips\nпie\n"
#pragma once

#include <string>
#include <string_view>

#include "analysis/page_events.h"

namespace keyw {

// Writes the visible text of a page's events to out (UTF-8), as AppendVisibleText does;
// for a reader that keeps the text of a page and something more of it (the main text).
// out must outlive the writer.
class VisibleTextWriter : public PageEvents {
 public:
  explicit VisibleTextWriter(std::string& out) : out_(out) {}

  void OnStart(const ElementStart& element) override;
  void OnEnd(std::string_view tag) override;
  void OnText(std::string_view text) override;

  // Whether text now would be seen (it is outside <script>, <style> and <template>).
  bool Showing() const { return hidden_ == 0; }

 private:
  // A block's beginning or end: a line break, where the text has none already.
  void Break();

  std::string& out_;
  int hidden_ = 0;        // hidden elements open
  int preformatted_ = 0;  // preformatted elements open
};

// Appends the visible text of page (UTF-8; its own charset declaration is not followed)
// to out, in UTF-8. Markup in error is read as a browser would read it, as well as
// libxml2 can: nothing is refused.
void AppendVisibleText(std::string_view page, std::string& out);

// Whether a file is taken whole as plain text rather than as a page: its name ends in
// ".txt", in any case.
bool IsPlainTextName(std::string_view path);

}  // namespace keyw
