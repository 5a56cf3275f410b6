/*
 * Checks how a mask text is split into entries and how a MaskSet built from them judges a name.
 * SplitMasks makes a LineList, MaskSet takes it with a CodePage, and Matches tries the masks in
 * order until one fits, ignoring case and counting characters as the code page does. Tables of
 * chosen cases pin down the rules, and the last test compares MaskSet with a simple recursive
 * matcher on generated input.
 */
#include "search/masks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace keyw {
namespace {

using ::testing::ElementsAreArray;

// Copies the entries into strings, so the result outlives the temporary list that the caller
// passes.
std::vector<std::string> Entries(const LineList& list) {
  std::vector<std::string> entries;
  for (size_t i = 0; i < list.Count(); ++i) entries.emplace_back(list[i]);
  return entries;
}

TEST(SplitMasks, OneEntryPerMaskWithOnlyTheWholeTextTrimmed) {
  struct Case {
    std::string text;
    std::vector<std::string> masks;
  };
  // Semicolons count as blanks at the two ends but separate inside: ";*.txt;" gives one entry,
  // while "*.htm;;*.txt" keeps an empty one in the middle. CR and LF separate too, and a NUL ends
  // the text, which is why that case passes its length, 5.
  const Case cases[] = {
      {"*.htm;*html;*.txt", {"*.htm", "*html", "*.txt"}},
      {";*.txt;", {"*.txt"}},
      {"  *.htm ; *.txt\t", {"*.htm ", " *.txt"}},
      {"*.htm;;*.txt", {"*.htm", "", "*.txt"}},
      {"a; ;b", {"a", " ", "b"}},
      {"", {}},
      {" ; ;; ", {}},
      {"a\rb\nc", {"a", "b", "c"}},
      {std::string("a;b\0c", 5), {"a", "b"}},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(Entries(SplitMasks(c.text)), ElementsAreArray(c.masks)) << "text: " << c.text;
  }
}

// The two-byte letters in the wildcard cases need the current code page to be UTF-8.
bool Matches(std::string_view mask_text, std::string_view name,
             const CodePage& code_page = CodePage::Current()) {
  return MaskSet(SplitMasks(mask_text), code_page).Matches(name);
}

TEST(MaskSet, DefaultMasks) {
  // A star may take nothing, so "html" fits "*html"; "htm" fails because "*.htm" still needs the
  // dot.
  const std::string kDefault = "*.htm;*html;*.txt";
  for (const char* name : {"a.htm", "A.HTM", "a.html", "b.shtml", "c.xhtml", "html", "readme.TXT"}) {
    EXPECT_TRUE(Matches(kDefault, name)) << name;
  }
  for (const char* name : {"a.htmx", "a.htm.bak", "txt", "a.tx", "htm"}) {
    EXPECT_FALSE(Matches(kDefault, name)) << name;
  }
}

TEST(MaskSet, WildcardRule) {
  struct Case {
    const char* mask;
    const char* name;
    bool matches;
  };
  // A mask must cover the name from first to last character: "a*b*c" fails on "aXbYc d" because
  // the name does not end in "c".
  const Case cases[] = {
      {"*", "anything.at.all", true},
      {"**", "x", true},
      {"README.TXT", "readme.txt", true},
      {"readme.txt", "readme.txt.bak", false},
      {"index*", "INDEX.HTML", true},
      {"index*", "the_index", false},
      {"*?b", "abb", true},  // a star before "?" still takes as much as needed
      {"*?b", "b", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYc d", false},
      {"?.htm", "a.htm", true},
      {"?.htm", ".htm", false},
      {"a?c", "a\xC3\xA9" "c", true},   // "é" is one character in UTF-8
      {"a??c", "a\xC3\xA9" "c", false},
      {"*\xC3\xA9", "caf\xC3\x89", true},  // "é" against "É"
      {"*.\xD1\x85\xD1\x82\xD0\xBC", "\xD0\x90.\xD0\xA5\xD0\xA2\xD0\x9C", true},  // "*.хтм" / "А.ХТМ"
      {"*.htm; *.txt", "a.txt", false},  // the second mask begins with a blank
      {"*.htm; *.txt", " a.txt", true},
      {"*.htm", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Matches(c.mask, c.name), c.matches) << c.mask << " / " << c.name;
  }
}

TEST(MaskSet, Windows1251CountsBytesAndUpperCasesCyrillic) {
  const auto cp1251 = CodePage::ForName("CP1251");
  ASSERT_NE(cp1251, nullptr);
  // "*.хтм" against "А.ХТМ" and "а.хтм"; "?" takes one byte.
  EXPECT_TRUE(Matches("*.\xF5\xF2\xEC", "\xC0.\xD5\xD2\xCC", *cp1251));
  EXPECT_TRUE(Matches("*.\xD5\xD2\xCC", "\xE0.\xF5\xF2\xEC", *cp1251));
  EXPECT_TRUE(Matches("?.\xF5\xF2\xEC", "\xC0.\xD5\xD2\xCC", *cp1251));
  EXPECT_FALSE(Matches("*.\xF5\xF2\xEC", "\xC0.\xD5\xD2", *cp1251));
}

TEST(MaskSet, EmptyListPassesEveryName) {
  // Braces are needed: with parentheses this would declare a function. No masks means no filter,
  // unlike a list that holds a blank mask.
  const MaskSet masks{LineList()};
  EXPECT_TRUE(masks.Empty());
  EXPECT_TRUE(masks.Matches("a.exe"));
}

TEST(MaskSet, BlankMaskFailsOnlyWhenATestReachesIt) {
  const MaskSet masks(SplitMasks("*.htm;;*.txt"));
  EXPECT_TRUE(masks.Matches("a.htm"));
  try {
    // "*.htm" does not fit, so the blank second mask is reached and throws before "*.txt", which
    // would fit, is tried.
    masks.Matches("a.txt");
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "Search string cannot be blank");
  }
  EXPECT_THROW(MaskSet(SplitMasks("x;;*.htm")).Matches("a.htm"), Failure);
}

// The plain definition of the rule, character by character, with backtracking.
bool ReferenceMatch(std::string_view mask, std::string_view name, const CodePage& cp) {
  if (mask.empty()) return name.empty();
  const size_t mask_length = cp.CharLength(mask, 0);
  if (mask_length == 1 && mask[0] == '*') {
    // The star takes zero characters, then one more each round. The try comes before the end check
    // so that it can take the whole name: "*" on "ab" fails at 0 and 1 and succeeds at 2, where
    // mask and name are both empty.
    for (size_t pos = 0;; pos += cp.CharLength(name, pos)) {
      if (ReferenceMatch(mask.substr(1), name.substr(pos), cp)) return true;
      if (pos >= name.size()) return false;
    }
  }
  if (name.empty()) return false;
  const size_t name_length = cp.CharLength(name, 0);
  // Whole characters are compared byte for byte, so the caller must bring both texts to one case
  // first.
  if (!(mask_length == 1 && mask[0] == '?') && mask.substr(0, mask_length) != name.substr(0, name_length)) {
    return false;
  }
  return ReferenceMatch(mask.substr(mask_length), name.substr(name_length), cp);
}

TEST(MaskSet, AgreesWithThePlainRuleOnGeneratedMasksAndNames) {
  // Letters in both cases, a two-byte letter, a stray lead byte and a stray
  // continuation byte, so that character boundaries matter.
  const std::vector<std::string> name_parts = {"a", "B", "b", ".", "\xC3\xA9", "\xC3\x89", "\xC3", "\xA9"};
  // Masks draw from the same parts as names so that literal characters often agree; listing the
  // star twice gives it 2 chances in 11 per draw.
  std::vector<std::string> mask_parts = name_parts;
  mask_parts.insert(mask_parts.end(), {"*", "*", "?"});
  // The fixed seed repeats the same pairs on each run with the same standard library, so a failure
  // can be reproduced.
  std::mt19937 random(20240611);
  auto make = [&random](const std::vector<std::string>& parts, int max_parts) {
    std::string text;
    // At least one part is drawn, so the mask is never blank, which would make Matches throw.
    const int count = std::uniform_int_distribution<int>(1, max_parts)(random);
    for (int i = 0; i < count; ++i) {
      text += parts[std::uniform_int_distribution<size_t>(0, parts.size() - 1)(random)];
    }
    return text;
  };
  // The same bytes are judged under both rules: C3 A9 is one character in UTF-8 and two in CP1251.
  for (const char* charset : {"UTF-8", "CP1251"}) {
    const auto cp = CodePage::ForName(charset);
    ASSERT_NE(cp, nullptr);
    for (int i = 0; i < 20000; ++i) {
      const std::string mask = make(mask_parts, 6);
      const std::string name = make(name_parts, 7);
      LineList list;
      // Added directly as one entry, so splitting and trimming play no part.
      list.Append(mask);
      // Only the reference gets upper-cased text; MaskSet receives the raw bytes and has to ignore
      // case by itself.
      const bool expected = ReferenceMatch(cp->ToUpper(mask), cp->ToUpper(name), *cp);
      ASSERT_EQ(MaskSet(list, *cp).Matches(name), expected)
          << charset << " mask: " << mask << " name: " << name;
    }
  }
}

}  // namespace
}  // namespace keyw
