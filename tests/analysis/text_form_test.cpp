/*
 * Checks that LineListTextOf gives the same text as setting a LineList and reading it back, and
 * that TrimText strips both ends only.
 */
#include "analysis/text_form.h"

#include <gtest/gtest.h>

#include <random>

#include "analysis/line_list.h"
#include "reference.h"

namespace keyw {
namespace {

using namespace std::string_literals;

std::string ThroughLineList(std::string_view bytes) {
  LineList list;
  list.SetText(bytes);
  return list.Text();
}

TEST(LineListTextOf, EqualsSettingAndReadingALineList) {
  const std::string cases[] = {
      "",       "a",         "a\r\n",     "a\r\n\r\n", "\r\n",     "\r",        "\n\n",
      "a\rb\nc\r\nd", "a\n\rb", "a\0b"s, "\0a"s,      "a\r\0b"s, " a \t",     "a\r\r\n\n",
  };
  for (const std::string& bytes : cases) EXPECT_EQ(LineListTextOf(bytes), ThroughLineList(bytes)) << bytes;

  std::mt19937 random(7);
  const char alphabet[] = {'a', 'b', '\r', '\n', '\0', ' '};
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(random() % 12, ' ');
    for (char& c : bytes) c = alphabet[random() % sizeof alphabet];
    ASSERT_EQ(LineListTextOf(bytes), ThroughLineList(bytes)) << round;
    // The plain reference is a second witness: an error shared by LineListTextOf and LineList
    // would pass the comparison above.
    ASSERT_EQ(LineListTextOf(bytes), reference::Text(reference::SetText(bytes))) << round;
  }
}

TEST(TrimText, RemovesBytesUpToBlankAtBothEndsOnly) {
  EXPECT_EQ(TrimText(" \t a b \r\n"), "a b");
  EXPECT_EQ(TrimText("\0x\0"s), "x");
  EXPECT_EQ(TrimText(" \t "), "");
  // Where char is signed, \xA0 is negative, and a plain comparison with a blank would trim it;
  // bytes have to be compared as unsigned.
  EXPECT_EQ(TrimText("\xA0x\xA0"), "\xA0x\xA0");
}

}  // namespace
}  // namespace keyw
