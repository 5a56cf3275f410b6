#include "analysis/report.h"

#include <gtest/gtest.h>

#include "platform/code_page.h"

namespace keyw {
namespace {

TEST(Report, EndingIsThreeEmptyLinesAndTheFrequentWords) {
  LineList report;
  report.Append("a.htm**=|=**,data");
  AppendReportEnding(report, ",data,news");
  EXPECT_EQ(report.Text(), "a.htm**=|=**,data\r\n\r\n\r\n\r\n,data,news\r\n");
  LineList empty;
  AppendReportEnding(empty, "");
  EXPECT_EQ(empty.Text(), "\r\n\r\n\r\n\r\n");
}

TEST(WordContext, ExcerptAroundTheFirstOccurrence) {
  auto utf8 = CodePage::ForName("UTF-8");
  std::string text;
  for (int i = 0; i < 300; ++i) text += static_cast<char>('A' + i % 26);
  text.replace(199, 4, "word");  // at character 200
  text.replace(29, 4, "five");   // at character 30
  text.replace(279, 5, "tail!"); // at character 280
  struct Case {
    std::string word;
    size_t position;
    size_t from, length;  // 0-based bytes of text
  } cases[] = {
      {"word", 200, 149, 100},  // the word is the excerpt's 51st character
      {"five", 30, 0, 100},
      {"absent", 0, 0, 100},
      {"", 0, 0, 100},
      {"tail!", 280, 229, 71},  // near the end: shorter
      {"ABC", 1, 0, 100},
  };
  for (const Case& c : cases) {
    const WordContext context = FindWordContext(text, c.word, *utf8);
    EXPECT_EQ(context.position, c.position) << c.word;
    EXPECT_EQ(context.excerpt, text.substr(c.from, c.length)) << c.word;
  }
  EXPECT_EQ(FindWordContext("", "x", *utf8).excerpt, "");
  EXPECT_EQ(FindWordContext("abc", "B", *utf8).position, 0u);  // letter case counts
}

TEST(WordContext, CountsCharactersOfTheCodePage) {
  auto utf8 = CodePage::ForName("UTF-8");
  std::string text;
  for (int i = 0; i < 120; ++i) text += "\xD0\xB4";  // д, two bytes each
  text += "word";
  const WordContext context = FindWordContext(text, "word", *utf8);
  EXPECT_EQ(context.position, 121u);
  EXPECT_EQ(context.excerpt, text.substr(70 * 2));  // 50 letters, then the word: 54 characters
}

}  // namespace
}  // namespace keyw
