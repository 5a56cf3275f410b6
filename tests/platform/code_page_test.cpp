#include "platform/code_page.h"

#include <gtest/gtest.h>

namespace keyw {
namespace {

const CodePage& Cp1251() {
  static auto page = CodePage::ForName("CP1251");
  return *page;
}
const CodePage& Utf8() {
  static auto page = CodePage::ForName("UTF-8");
  return *page;
}

TEST(CodePage, CharsetOfLocale) {
  EXPECT_EQ(CodePage::CharsetOfLocale("ru_RU.CP1251"), "CP1251");
  EXPECT_EQ(CodePage::CharsetOfLocale("ru_RU.KOI8-R@euro"), "KOI8-R");
  EXPECT_EQ(CodePage::CharsetOfLocale("C"), "");
  EXPECT_EQ(CodePage::CharsetOfLocale("POSIX"), "");
  EXPECT_EQ(CodePage::CharsetOfLocale(""), "");
}

TEST(CodePage, KindsAndUnknownNames) {
  EXPECT_TRUE(Utf8().IsUtf8());
  EXPECT_TRUE(Cp1251().IsSingleByte());
  EXPECT_TRUE(CodePage::ForName("utf8")->IsUtf8());
  EXPECT_EQ(CodePage::ForName("no-such-charset"), nullptr);
}

TEST(CodePage, CharCountInUtf8CountsSequencesAndInvalidBytes) {
  struct Case {
    std::string text;
    size_t chars;
  } cases[] = {
      {"", 0},
      {"ab", 2},
      {"\xD1\x8F", 1},                   // я
      {"\xD0\xB4\xD0\xB0", 2},           // да
      {"\xF0\x9F\x98\x80", 1},           // one astral character
      {"\xFF\xFE", 2},                   // two invalid bytes
      {"\xE0\xA0", 2},                   // truncated sequence: each byte on its own
      {"\xC0\xAF", 2},                   // overlong form
      {"\xED\xA0\x80", 3},               // surrogate
      {"a\xD1", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8().CharCount(c.text), c.chars) << c.text;
    EXPECT_EQ(Utf8().HasMoreCharsThan(c.text, 1), c.chars > 1) << c.text;
  }
  EXPECT_EQ(Cp1251().CharCount("\xE4\xE0"), 2u);  // да in Windows-1251
  EXPECT_FALSE(Cp1251().HasMoreCharsThan("\xFF", 1));
}

TEST(CodePage, ByteOffsetOfChar) {
  const std::string text = "a\xD1\x8F" "b";
  EXPECT_EQ(Utf8().ByteOffsetOfChar(text, 0), 0u);
  EXPECT_EQ(Utf8().ByteOffsetOfChar(text, 1), 1u);
  EXPECT_EQ(Utf8().ByteOffsetOfChar(text, 2), 3u);
  EXPECT_EQ(Utf8().ByteOffsetOfChar(text, 9), 4u);
  EXPECT_EQ(Cp1251().ByteOffsetOfChar("abc", 2), 2u);
}

TEST(CodePage, InvalidBytesDecodeToDistinctPrivateUseCharacters) {
  std::u16string out;
  Utf8().AppendUtf16("a\xFF\xFE", out);
  EXPECT_EQ(out, (std::u16string{u'a', char16_t(0xF7FF), char16_t(0xF7FE)}));
  out.clear();
  Cp1251().AppendUtf16("\xE4", out);
  EXPECT_EQ(out, std::u16string{u'\u0434'});
}

TEST(CodePage, Utf8DisplayRoundTripKeepsEveryByte) {
  const std::string bytes = "a\xFF\xD1\x8F\x80z";
  EXPECT_EQ(Utf8().FromUtf8(Utf8().ToUtf8(bytes)), bytes);
  const std::string cp1251 = "\xE4\xE0\x98!";
  EXPECT_EQ(Cp1251().ToUtf8("\xE4\xE0"), "\xD0\xB4\xD0\xB0");
  EXPECT_EQ(Cp1251().FromUtf8(Cp1251().ToUtf8(cp1251)), cp1251);
  EXPECT_EQ(Cp1251().FromUtf8("\xE4\xB8\xAD"), "?");  // a CJK character has no byte here
}

TEST(CodePage, UpperCase) {
  struct Case {
    const CodePage* page;
    std::string text, upper;
  } cases[] = {
      {&Utf8(), "index.htm", "INDEX.HTM"},
      {&Utf8(), "\xD0\xB4\xD0\xB0.txt", "\xD0\x94\xD0\x90.TXT"},  // да -> ДА
      {&Utf8(), "\xC3\x9F", "\xC3\x9F"},                          // ß has no simple upper case
      {&Utf8(), "a\xFF" "b", "A\xFF" "B"},                        // an invalid byte stays
      {&Utf8(), "\xC4\xB1", "I"},                                 // dotless i
      {&Cp1251(), "\xE4\xE0.htm", "\xC4\xC0.HTM"},
      {&Cp1251(), "\xB8", "\xA8"},                                // ё -> Ё
  };
  for (const Case& c : cases) EXPECT_EQ(c.page->ToUpper(c.text), c.upper) << c.text;
  auto latin1 = CodePage::ForName("ISO-8859-1");
  EXPECT_EQ(latin1->ToUpper("\xFF"), "\xFF");  // ÿ's upper case is not in Latin-1
}

// The one UTF-8 check of the program (pages, stop lists, reference lists): every form that
// is not well-formed UTF-8 is refused, wherever it stands in the eight-byte blocks read
// at once.
TEST(Utf8, IsValidUtf8RefusesEveryMalformedSequence) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii text, longer than eight bytes", true},
      {"caf\xC3\xA9", true},
      {"\xF0\x9F\x98\x80 emoji", true},                 // U+1F600
      {"\xEF\xBF\xBF", true},                            // U+FFFF, a noncharacter, is well-formed
      {"\xF4\x8F\xBF\xBF", true},                       // U+10FFFF
      {"caf\xE9", false},                                  // Latin-1
      {"\xC0\xAF", false},                                // overlong "/"
      {"\xE0\x80\xAF", false},                           // overlong, three bytes
      {"\xED\xA0\x80", false},                           // a surrogate
      {"\xF4\x90\x80\x80", false},                      // past U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"abcdefgh\xC3", false},                             // cut short at the end
      {"\xC3(", false},                                    // a lead byte without its trail
      {"\x80", false},                                     // a lone trail byte
      {"abcdefg\xD0\xB4" "abcdefgh", true},              // a character across two blocks
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << ::testing::PrintToString(c.text);
}

}  // namespace
}  // namespace keyw
