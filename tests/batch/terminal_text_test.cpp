#include "formats/terminal_text.h"

#include <gtest/gtest.h>

#include "platform/code_page.h"

namespace keyw {
namespace {

TEST(TerminalText, EscapesControlsC1AndBidiOverridesOnly) {
  const auto utf8 = CodePage::ForName("UTF-8");
  const auto cp1251 = CodePage::ForName("windows-1251");
  struct Case {
    const CodePage& code_page;
    std::string text, shown;
  } cases[] = {
      {*utf8, "plain/путь.htm", "plain/путь.htm"},
      {*utf8, "\x1b]0;T\x07\x1b[2J\t\r\n\x7f", "\\x1b]0;T\\x07\\x1b[2J\\x09\\x0d\\x0a\\x7f"},
      {*utf8, "a\xc2\x9b" "b\xc2\x85", "a\\u009bb\\u0085"},                 // C1: CSI, NEL
      {*utf8, "\xe2\x80\xae" "txt.exe\xe2\x81\xa6\xe2\x80\x8f", "\\u202etxt.exe\\u2066\\u200f"},
      {*utf8, "bad\xff\xc3(", "bad\\xff\\xc3("},                            // not UTF-8
      {*cp1251, "\xcf\xf3\xf2\x1b", "\xcf\xf3\xf2\\x1b"},                     // Cyrillic stays
  };
  for (const Case& c : cases) EXPECT_EQ(ForTerminal(c.text, c.code_page), c.shown) << c.text;
  // An output shown as lines keeps its line breaks and tabs, and nothing else.
  EXPECT_EQ(ForTerminal("a\x1b]0;T\x07\tb\r\nc\rd\n\xe2\x80\xae", *utf8, /*keep_lines=*/true),
            "a\\x1b]0;T\\x07\tb\r\nc\\x0dd\n\\u202e");
}

}  // namespace
}  // namespace keyw
