#include "platform/collation.h"

#include <gtest/gtest.h>
#include <unicode/ucol.h>
#include <unicode/uset.h>

#include <cstdlib>
#include <random>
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

// The shortcut for ASCII words below reads only a tailoring's own characters: it takes
// ICU's root collation to join no ASCII letters and digits, by a contraction or a context
// rule, and to expand none of them.
TEST(Collator, RootJoinsAndExpandsNoAsciiLetterOrDigit) {
  auto alnum = [](UChar32 c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  UErrorCode status = U_ZERO_ERROR;
  UCollator* root = ucol_open("", &status);
  USet* contractions = uset_openEmpty();
  USet* expansions = uset_openEmpty();
  ucol_getContractionsAndExpansions(root, contractions, expansions, true, &status);
  ASSERT_TRUE(U_SUCCESS(status));
  EXPECT_GT(uset_getItemCount(contractions), 100);  // it does read root's contractions
  for (int32_t i = 0; i < uset_getItemCount(contractions); ++i) {
    UChar32 start, end;
    UChar text[64];
    const int32_t length = uset_getItem(contractions, i, &start, &end, text, 64, &status);
    ASSERT_TRUE(U_SUCCESS(status));
    bool all_alnum = length > 0;
    for (int32_t k = 0; k < length; ++k) all_alnum = all_alnum && alnum(text[k]);
    EXPECT_FALSE(all_alnum) << "contraction " << i;
  }
  for (UChar32 c = 0; c < 128; ++c) EXPECT_FALSE(alnum(c) && uset_contains(expansions, c)) << c;
  uset_close(contractions);
  uset_close(expansions);
  ucol_close(root);
}

// Words of ASCII letters and digits take a shortcut past ICU. Their keys must be ICU's
// own, byte for byte: in collations that join such letters (Czech "ch", Danish "aa",
// Hungarian "dzs", Lithuanian "y" after "i") as in those that do not, in a single-byte
// code page, and for words of any length, the shortcut's longest and past it.
TEST(Collator, AsciiWordKeysAreIcusOwn) {
  const std::string alnum = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::vector<std::string> words = {"chleba", "Aarhus", "dzsungel", "lyginti", "x-ray", "caf\xC3\xA9", "ab<++*|*++>1"};
  for (char a : alnum) {
    words.emplace_back(1, a);
    for (char b : alnum) words.push_back({a, b});
  }
  std::mt19937 random(7);
  for (int i = 0; i < 3000; ++i) {
    std::string word(1 + random() % 90, ' ');
    for (char& c : word) c = alnum[random() % alnum.size()];
    words.push_back(word);
  }
  const struct {
    const char* locale;
    const char* charset;
  } cases[] = {{"", "UTF-8"},      {"en_US", "UTF-8"}, {"cs_CZ", "UTF-8"}, {"da_DK", "ISO-8859-1"},
               {"hu_HU", "UTF-8"}, {"lt_LT", "UTF-8"}, {"sv_SE", "UTF-8"}, {"tr_TR", "ISO-8859-9"},
               {"ja_JP", "UTF-8"}, {"el_GR", "UTF-8"}, {"fr_CA", "UTF-8"}, {"ru_RU", "CP1251"}};
  for (const auto& c : cases) {
    auto code_page = CodePage::ForName(c.charset);
    const Collator collator(c.locale, *code_page);
    const std::unique_ptr<Collator> clone = collator.Clone();
    UErrorCode status = U_ZERO_ERROR;
    UCollator* icu = ucol_open(c.locale, &status);
    ucol_setAttribute(icu, UCOL_STRENGTH, UCOL_SECONDARY, &status);
    ucol_setAttribute(icu, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    ucol_setAttribute(icu, UCOL_NORMALIZATION_MODE, UCOL_OFF, &status);
    ASSERT_TRUE(U_SUCCESS(status)) << c.locale;
    std::u16string text;
    std::string expected, key;
    for (const std::string& word : words) {
      text.clear();
      code_page->AppendUtf16(word, text);
      expected.assign(1024, '\0');
      const int32_t length = ucol_getSortKey(icu, reinterpret_cast<const UChar*>(text.data()),
                                             static_cast<int32_t>(text.size()),
                                             reinterpret_cast<uint8_t*>(expected.data()), 1024);
      expected.resize(static_cast<size_t>(length - 1));
      collator.SortKey(word, key);
      EXPECT_EQ(key, expected) << c.locale << ": " << word;
      clone->SortKey(word, key);
      EXPECT_EQ(key, expected) << c.locale << " (copy): " << word;
    }
    ucol_close(icu);
  }
}

}  // namespace
}  // namespace keyw
