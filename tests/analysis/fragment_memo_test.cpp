// The memo's text held as ranges against the text made literally: the fragments cut one
// by one by the plain reference, each trimmed and, when something is left, followed by
// CR LF. Its lines, their shown positions, the word context and the shown range of a
// word must be what the literal text gives.
#include "analysis/fragment_memo.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "analysis/report.h"
#include "platform/code_page.h"
#include "reference.h"

namespace keyw {
namespace {

namespace ref = keyw::reference;
using namespace std::string_literals;

// UTF-16 units of bytes decoded in the code page, each CR LF as one.
uint64_t ShownUnits(std::string_view bytes, const CodePage& code_page) {
  // Characters above 0xFFFF take a surrogate pair in UTF-16 and count as two. An "a", a CR LF and
  // an emoji give 1 + 2 + 2 = 5 in the first loop, and the second takes one off for the CR LF,
  // leaving 4.
  uint64_t units = 0;
  for (size_t pos = 0; pos < bytes.size();) {
    size_t length = 1;
    units += code_page.DecodeAt(bytes, pos, &length) > 0xFFFF ? 2 : 1;
    // DecodeAt tells through length how many bytes the character took; the step must use it, or
    // the bytes inside a character would be counted again.
    pos += length;
  }
  for (size_t at = bytes.find("\r\n"); at != std::string_view::npos; at = bytes.find("\r\n", at + 2)) --units;
  return units;
}

// Checks the memo of page against the literal text in one code page; false at the first
// difference.
bool AgreesWithTheLiteralText(const std::string& page, const CodePage& code_page) {
  // The reference and the memo both start from this form of the page, so a difference found below
  // lies in how they cut and hold the text.
  const std::string form = ref::Text(ref::SetText(page));
  std::string text;  // T
  for (const std::string& fragment : ref::Fragments(form)) {
    const std::string shown = ref::Trim(fragment);
    if (!shown.empty()) text += shown + "\r\n";
  }
  const FragmentMemo memo(form, '>', '<', code_page);
  const std::string where = ::testing::PrintToString(page) + (code_page.IsUtf8() ? " in UTF-8" : " in Windows-1251");
  // HasFailure stays true once anything in the test has failed. Remembering its state lets the end
  // tell a failure of this page from an earlier one; after an earlier one the function returns
  // true.
  const bool before = ::testing::Test::HasFailure();
  EXPECT_EQ(memo.Text(), text) << where;

  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    // A text that is not empty ends with CR LF, so one is found for each line and end is never
    // npos.
    const size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  EXPECT_EQ(memo.LineCount(), lines.size()) << where;
  // Counted in shown units, with one for each line break. Lines "ab" and "c" start at 0 and 3 and
  // leave position at 5; the size is 4, since the break after the last line is not counted.
  uint64_t position = 0;
  // EXPECT_EQ does not stop on a difference, so the second bound keeps the loop from asking the
  // memo for lines it lacks.
  for (size_t i = 0; i < lines.size() && i < memo.LineCount(); ++i) {
    EXPECT_EQ(memo.LineBytes(i), lines[i]) << where << " line " << i;
    EXPECT_EQ(memo.LineStart(i), position) << where << " line " << i;
    const uint64_t units = ShownUnits(lines[i], code_page);
    EXPECT_EQ(memo.LineOf(position), i) << where << " line " << i;
    // The place just behind the last character, where the line break stands, still belongs to the
    // line before it.
    EXPECT_EQ(memo.LineOf(position + units), i) << where << " end of line " << i;
    position += units + 1;
  }
  EXPECT_EQ(memo.Size(), lines.empty() ? 0 : position - 1) << where;

  std::set<std::string> words;
  for (const std::string& word : ref::Normalise(ref::Fragments(form), code_page.IsUtf8()).words) words.insert(word);
  // Adds cases the page's own words may not give: an empty word, one that is absent, single
  // characters, and a byte that in UTF-8 only begins a character.
  words.insert({"", "no such word", "a", ">", "\xd0"});
  for (const std::string& word : words) {
    const WordContext literal = FindWordContext(text, word, code_page);
    const WordContext held = memo.FindContext(word);
    EXPECT_EQ(held.position, literal.position) << where << " word " << ::testing::PrintToString(word);
    EXPECT_EQ(held.excerpt, literal.excerpt) << where << " word " << ::testing::PrintToString(word);
    // Position 0 means that the word was not found. Others count from 1, hence the - 1 below.
    if (literal.position == 0) continue;
    // The character position is turned into a byte offset so that ShownUnits can measure the text
    // before the word, with each CR LF as one.
    const size_t at = code_page.ByteOffsetOfChar(text, literal.position - 1);
    const FragmentMemo::Shown shown = memo.ShownRange(literal.position - 1, code_page.CharCount(word));
    EXPECT_EQ(shown.start, ShownUnits(std::string_view(text).substr(0, at), code_page)) << where << " " << word;
    EXPECT_EQ(shown.length, ShownUnits(word, code_page)) << where << " " << word;
  }
  return before || !::testing::Test::HasFailure();
}

const std::vector<std::unique_ptr<CodePage>>& CodePages() {
  // Built once, on the first call. The lambda pushes the pages one by one because an initializer
  // list would have to copy the unique_ptrs. UTF-8 must come first only in that callers index this
  // list: 0 is UTF-8, 1 is Windows-1251.
  static const std::vector<std::unique_ptr<CodePage>> pages = [] {
    std::vector<std::unique_ptr<CodePage>> p;
    p.push_back(CodePage::ForName("UTF-8"));
    p.push_back(CodePage::ForName("CP1251"));
    return p;
  }();
  return pages;
}

TEST(FragmentMemo, AgreesWithTheLiteralText) {
  const std::string quoted = "<pre>Hello\n> hello world\n>> hello there\r\n>>> world world\rbye</pre>";
  std::string long_lines = "<pre>";
  for (int i = 0; i < 80; ++i) long_lines += "> line " + std::to_string(i) + " \xd0\xb6\xd0\xb8\xd0\xb2 text\n";
  long_lines += "</pre><p>" + std::string(9000, 'x') + " end</p>";
  // Each page is read in both code pages, so some bytes are not valid in one of them: \xe6\xe8\xe2
  // before "<" is no UTF-8. The s suffix keeps the text behind the NUL.
  const std::vector<std::string> pages = {
      "",
      "<p>Hello</p>\n<p>world</p>",
      quoted,
      quoted + quoted,
      "<b>a > b</b>",
      "<p>  >   >  x  >     >\t\t<p>y>  <",
      "<p>ab>ab>ab\t\t>\t\t<p>\t\t<p>  <",
      "\t\t>\t\tab>\tab>ab\t<",
      std::string(40, '>') + "<",
      "<p>\xd0\xb6\xd0\xb8\xd0\xb2>\xf0\x9f\x98\x80 \xd0\xb6>\xe6\xe8\xe2<",
      "<p>x>y\0>z>w<"s,
      long_lines,
  };
  for (const auto& code_page : CodePages()) {
    // The result is ignored, so one page that differs does not keep the others from being checked.
    for (const std::string& page : pages) AgreesWithTheLiteralText(page, *code_page);
  }
}

TEST(FragmentMemo, AgreesWithTheLiteralTextOnRandomPages) {
  // ">" stands three times among the 16 pieces, which makes it more frequent than the others and
  // gives many pages with several in a row.
  static const std::vector<std::string> kPieces = {">", ">", ">", "<", " ", "  ", "\t", "\r", "\n", "\r\n",
                                                   "ab", "word", "x", "\xd0\xb6", "\xe6", "\xf0\x9f\x98\x80"};
  // The fixed seed repeats the same pages on each run, so a failure can be reproduced.
  std::mt19937 random(1217);
  for (int round = 0; round < 1500; ++round) {
    std::string page;
    const int pieces = std::uniform_int_distribution<int>(0, 24)(random);
    for (int i = 0; i < pieces; ++i) {
      page += kPieces[std::uniform_int_distribution<size_t>(0, kPieces.size() - 1)(random)];
    }
    // Even rounds use UTF-8 and odd ones Windows-1251, 750 each. Stopping at the first difference
    // keeps the output to a single page.
    if (!AgreesWithTheLiteralText(page, *CodePages()[round % 2])) break;
  }
}

}  // namespace
}  // namespace keyw
