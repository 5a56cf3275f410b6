#include "platform/collation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"

namespace keyw {
namespace {

TEST(Collator, LocaleFromEnvironment) {
  struct Case {
    const char *lc_all, *lc_collate, *lang, *expected;
  } cases[] = {
      {"ru_RU.UTF-8", "de_DE", "en_US", "ru_RU"},
      {"", "de_DE.ISO-8859-1@euro", "en_US", "de_DE"},
      {"", "", "C.UTF-8", ""},
      {"", "", "POSIX", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    setenv("LC_ALL", c.lc_all, 1);
    setenv("LC_COLLATE", c.lc_collate, 1);
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(Collator::LocaleFromEnvironment(), c.expected) << c.lc_all << c.lc_collate << c.lang;
  }
  setenv("LC_ALL", "C.UTF-8", 1);
}

TEST(Collator, IgnoresCaseAndPutsTheSeparatorFirst) {
  auto utf8 = CodePage::ForName("UTF-8");
  Collator root("", *utf8);
  EXPECT_EQ(root.Compare("Data<++*|*++>1", "DATA<++*|*++>1"), 0);
  EXPECT_LT(root.Compare("Data<++*|*++>1", "data<++*|*++>12"), 0);
  EXPECT_LT(root.Compare("data<++*|*++>12", "pages<++*|*++>3"), 0);
  EXPECT_LT(root.Compare("tool<++*|*++>4", "tools<++*|*++>4"), 0);  // "<" before letters
  EXPECT_LT(root.Compare("ab<++*|*++>4", "ab0<++*|*++>4"), 0);      // and before digits
  EXPECT_NE(root.Compare("e", "\xC3\xA9"), 0);                      // accents still count
}

TEST(Collator, SortKeysOrderAsCompareDoes) {
  auto cp1251 = CodePage::ForName("CP1251");
  Collator ru("ru_RU", *cp1251);
  const std::string words[] = {"\xC4\xC0", "\xE4\xE0", "\xE4\xE0\xE0", "abc", "ABD", "\xFF", "<"};
  std::string ka, kb;
  for (const std::string& a : words) {
    for (const std::string& b : words) {
      ru.SortKey(a, ka);
      ru.SortKey(b, kb);
      const int by_key = ka < kb ? -1 : ka == kb ? 0 : 1;
      EXPECT_EQ(by_key, ru.Compare(a, b)) << a << " / " << b;
    }
  }
  EXPECT_EQ(ru.Compare("\xC4\xC0", "\xE4\xE0"), 0);  // ДА = да
  EXPECT_GT(ru.Compare("z", "\xE0"), 0);             // Russian order puts Cyrillic first
}

// Remembered keys are the keys, whether they are looked up one by one or many at once,
// seen before or not, and across the point where the memory starts anew.
TEST(Collator, RememberedSortKeysAreTheSortKeys) {
  auto utf8 = CodePage::ForName("UTF-8");
  Collator root("", *utf8);
  std::vector<std::string> texts = {"", "a", "A", "word<++*|*++>12", "\xD0\xB4\xD0\xB0", "a\xFE", "a\xFF"};
  for (size_t i = 0; i < Collator::kRememberedSortKeys + 10; i += 997) texts.push_back("w" + std::to_string(i));
  std::string expected;
  for (int round = 0; round < 2; ++round) {
    std::vector<std::string_view> views(texts.begin(), texts.end());
    std::string keys;
    std::vector<size_t> ends;
    root.AppendRememberedSortKeys(views, keys, ends);
    ASSERT_EQ(ends.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      root.SortKey(texts[i], expected);
      EXPECT_EQ(std::string(root.RememberedSortKey(texts[i])), expected) << texts[i];
      const size_t begin = i == 0 ? 0 : ends[i - 1];
      EXPECT_EQ(keys.substr(begin, ends[i] - begin), expected) << texts[i];
    }
  }
  // More distinct texts than are remembered: the memory starts anew and stays right.
  for (size_t i = 0; i <= Collator::kRememberedSortKeys; ++i) (void)root.RememberedSortKey("x" + std::to_string(i));
  root.SortKey("A", expected);
  EXPECT_EQ(std::string(root.RememberedSortKey("A")), expected);
}

TEST(Collator, DistinctInvalidBytesStayDistinct) {
  auto utf8 = CodePage::ForName("UTF-8");
  Collator root("", *utf8);
  EXPECT_NE(root.Compare("a\xFE", "a\xFF"), 0);
  EXPECT_EQ(root.Clone()->Compare("A\xFE", "a\xFE"), 0);
}

}  // namespace
}  // namespace keyw
