// JSON strings from byte strings in the user's code page.
#include "formats/json_text.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/code_page.h"

namespace keyw {
namespace {

std::string Json(std::string_view text, const CodePage& code_page) {
  std::string out;
  AppendJsonString(out, text, code_page);
  return out;
}

TEST(JsonText, EscapesQuotesBackslashesAndControlBytesAndCopiesValidUtf8) {
  const std::unique_ptr<CodePage> utf8 = CodePage::ForName("UTF-8");
  ASSERT_NE(utf8, nullptr);
  struct Case {
    std::string_view text;
    std::string_view json;
  } cases[] = {
      {"", R"("")"},
      {"a\"b\\c/", R"("a\"b\\c/")"},
      {"\r\n\t\b\f", R"("\r\n\t\b\f")"},
      {std::string_view("\x01\x1f\x7f\0", 4), "\"\\u0001\\u001f\x7f\\u0000\""},
      {"д\xE2\x82\xAC", "\"д\xE2\x82\xAC\""},                // copied as it is
      {"\xEF\x9C\x80", "\"\xEF\x9C\x80\""},                 // a real U+F700 stays a character
      {"caf\xE9", R"("caf\uf7e9")"},                         // a lone lead byte
      {"\xC3", R"("\uf7c3")"},                               // cut short at the end
      {"\x80\xFF", R"("\uf780\uf7ff")"},                     // each invalid byte on its own
      {"\xC0\xAF", R"("\uf7c0\uf7af")"},                     // an overlong "/"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(Json(c.text, *utf8), c.json);
  }
}

TEST(JsonText, DecodesASingleByteCodePageToUtf8) {
  const std::unique_ptr<CodePage> cp1251 = CodePage::ForName("CP1251");
  ASSERT_NE(cp1251, nullptr);
  EXPECT_EQ(Json("\xE4\xE0\xED\xED\xFB\xE5 \"x\"", *cp1251), "\"данные \\\"x\\\"\"");
}

}  // namespace
}  // namespace keyw
