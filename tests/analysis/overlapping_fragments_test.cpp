// Pages whose fragments overlap (several ">" before one "<", as in quoted mail) against
// the plain reference: the fragments cut one by one, the literal replacement chain on
// their text form, and the literal count. The analysis takes such a stretch whole, so
// every place where the literal chain is more than a sum of the stretch's pieces is a
// case here: the trim at both ends of the whole text, line breaks beside ">", runs of
// blanks and of empty lines that the ">" lengthen, and entity names cut by ">".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "analysis/file_analysis.h"
#include "analysis/keyword_selection.h"
#include "analysis/tag_text_parser.h"
#include "analysis/word_normaliser.h"
#include "platform/code_page.h"
#include "platform/collation.h"
#include "reference.h"
#include "test_files.h"

namespace keyw {
namespace {

namespace ref = keyw::reference;
using namespace testing_support;
using namespace std::string_literals;

struct Setting {
  std::unique_ptr<CodePage> code_page;
  std::unique_ptr<Collator> collator;
};

const std::vector<Setting>& Settings() {
  static const std::vector<Setting> settings = [] {
    std::vector<Setting> s;
    for (const auto& [charset, locale] : {std::pair{"UTF-8", ""}, std::pair{"CP1251", "ru_RU"}}) {
      Setting setting;
      setting.code_page = CodePage::ForName(charset);
      setting.collator = std::make_unique<Collator>(locale, *setting.code_page);
      s.push_back(std::move(setting));
    }
    return s;
  }();
  return settings;
}

std::vector<std::string> RowTexts(const std::vector<TableRow>& rows) {
  std::vector<std::string> out;
  for (const TableRow& row : rows) out.push_back(row.caption + " " + row.word);
  return out;
}

std::vector<std::string> RowTexts(const std::vector<ref::Row>& rows) {
  std::vector<std::string> out;
  for (const ref::Row& row : rows) out.push_back(row.caption + " " + row.word);
  return out;
}

// The analysis with every stretch of two or more fragments taken whole, however short
// (the analysis of a file takes short ones one by one).
FileAnalysis AnalyseEveryStretchWhole(const std::string& page, const CodePage& code_page, const Collator& collator) {
  FileAnalysis analysis;
  WordCounts counts;
  counts.SetStableBytes(page);
  WordNormaliser normaliser(code_page);
  normaliser.SetWordSink(&counts);
  TagTextParser parser;
  parser.SetParser(ListOf({"New", ">", "<", "-1", "0"}));
  const TagTextParser::StretchHandler stretch = [&](std::string_view first, unsigned long long fragments) {
    analysis.fragment_count += static_cast<long long>(fragments);
    normaliser.AddStretchFragments(first, '>');
  };
  parser.ScanFileBytesRawFragments(
      page,
      [&](std::string_view fragment) {
        ++analysis.fragment_count;
        normaliser.AddFragment(fragment);
      },
      &stretch, /*every_stretch_whole=*/true);
  analysis.entry_count = normaliser.Finish().entry_count;
  analysis.word_count = counts.Total();
  LineList report;
  NoProgress progress;
  RecordingTables tables;
  CountAndSelect(counts, report, analysis.frequent_words_added, "/site/page.htm", code_page, collator, progress,
                 tables);
  analysis.table1 = tables.table1;
  analysis.table2 = tables.table2;
  analysis.report_line = report[0];
  analysis.selection_range = static_cast<long long>(analysis.table1.size()) + LowCountEntries(counts, collator);
  return analysis;
}

// Checks the analysis of page against the reference in both settings; false at the
// first setting that differs, after saying how.
bool AgreesWithTheReference(const std::string& page, const std::string& path) {
  WriteBytes(path, page);
  for (const Setting& setting : Settings()) {
    const bool utf8 = setting.code_page->IsUtf8();
    const ref::Lines fragments = ref::Fragments(ref::Text(ref::SetText(page)));
    const ref::Words words = ref::Normalise(fragments, utf8);
    const ref::Selection selection =
        ref::CountAndSelect(words.words, "/site/page.htm", utf8, [&](std::string_view a, std::string_view b) {
          return setting.collator->Compare(a, b);
        });
    const bool before = ::testing::Test::HasFailure();
    for (const bool whole : {false, true}) {
    const FileAnalysis analysis =
        whole ? AnalyseEveryStretchWhole(page, *setting.code_page, *setting.collator)
              : AnalyseFile(path, "/site/page.htm", *setting.code_page, *setting.collator,
                            AnalysisOptions{.selection_range = true});
    const std::string where = ::testing::PrintToString(page) + (utf8 ? " in UTF-8" : " in Windows-1251") +
                              (whole ? ", every stretch whole" : "");
    EXPECT_EQ(analysis.fragment_count, static_cast<long long>(fragments.size())) << where;
    EXPECT_EQ(analysis.entry_count, words.entry_count) << where;
    EXPECT_EQ(analysis.word_count, static_cast<long long>(words.words.size())) << where;
    EXPECT_EQ(RowTexts(analysis.table1), RowTexts(selection.table1)) << where;
    EXPECT_EQ(RowTexts(analysis.table2), RowTexts(selection.table2)) << where;
    EXPECT_EQ(analysis.report_line, selection.report_line) << where;
    EXPECT_EQ(analysis.frequent_words_added, selection.frequent_words) << where;
    EXPECT_EQ(analysis.selection_range, selection.count_entries) << where;
    }
    if (!before && ::testing::Test::HasFailure()) return false;
  }
  return true;
}

TEST(OverlappingFragments, AgreeWithTheLiteralChain) {
  const std::string quoted = "<pre>Hello\n> hello world\n>> hello there\n>>> world world\nbye</pre>";
  const std::vector<std::string> pages = {
      quoted,
      quoted + quoted + quoted + quoted,
      "<b>a > b</b>",
      ">word>word>word>word<",                      // ">" at the very start
      "<p>word>word>word>word>",                    // ">" at the very end, no "<" after
      "<p>x>word\r>word\n>word\r\n>word\r\n\r\n<",  // beside CR, LF and CR LF
      "<p>\r\n>\r\n>\n\r>\r<p>",                    // line breaks only
      "<p>\tword\t> \tword\t >\t\tword \t<x>\t<",   // blanks and TABs beside ">"
      "<p>&quo>t; &nb>sp; &laq>uo; raq>uo quot>nbsp>laquo>raquot<",  // entity names cut by ">"
      "<p>>>>>>>>>>>>>>>>>>>>>>>>>>>>><",           // empty stretches
      "<p>  >   >    >     >      >       >        <p>x>    <",  // blank stretches
      std::string(40, '>'),                          // only ">"
      std::string(40, '>') + "<",
      "<p>ab>ab>ab>ab>ab>ab<p>ab\t>\t<",  // the last piece trimmed at the end
      "<p>ab>ab>ab>ab>ab>ab\t\t<",
      "<p>ab>ab>ab>ab>ab\t\t>\t\t<",  // a last piece of TABs alone
      "<p>ab>ab>ab>ab>ab\t\t>\t\t<p>\t\t<p>  <",
      "\t\t>\t\tab>\tab>ab\t<",  // the first piece trimmed at the start
      "<p> \t >\tab>\tab<",
      "<p>,,,,,,,,>,,,,,,,,,>;;;;;;;;;;;;;;;;>word<",  // long runs of blanks
      "<p>word,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,>,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,<",
      "<p>\xd0\xb6\xd0\xb8\xd0\xb2>\xd0\xb6\xd0\xb8\xd0\xb2>\xd0\xb6>\xd0\xb6\xd0\xb8\xd0\xb2 \xc3\xa9<",
      "<p>\xe6\xe8\xe2>\xe6\xe8\xe2>\xe6>\xc6\xc8\xc2 \xe6\xe8\xe2<",  // Windows-1251 letters
      "<p>Data>data>DATA>data>Data>data>data>data>data>data>data>data<",  // case variants
      "a\0>b>c<"s,  // nothing from the NUL on
      "<p>x>y\0>z>w<"s,
  };
  TempFolder folder;
  for (const std::string& page : pages) AgreesWithTheReference(page, folder / "page.htm");
}

// Short random pages rich in ">", and in the bytes that the chain treats specially.
TEST(OverlappingFragments, AgreeWithTheLiteralChainOnRandomPages) {
  static const std::vector<std::string> kPieces = {
      ">",    ">",    ">",     ">",     "<", " ", " ", "  ",       "\t",   "\r",   "\n",   "\r\n", "ab", "Ab", "word",
      "x",    ",",    "&",     ";",     "quot", "nbsp", "laquo", "raquo", "q", "t", "\xd0\xb6", "\xe6", "\x01", "\xa0"};
  std::mt19937 random(20261217);
  TempFolder folder;
  for (int round = 0; round < 3000; ++round) {
    std::string page;
    const int pieces = std::uniform_int_distribution<int>(0, 30)(random);
    for (int i = 0; i < pieces; ++i) {
      page += kPieces[std::uniform_int_distribution<size_t>(0, kPieces.size() - 1)(random)];
    }
    if (!AgreesWithTheReference(page, folder / "page.htm")) break;
  }
}

// A page of quoted lines counts a word far past 32 bits: "<pre>" and 500,000 lines of
// "> alpha" put alpha in the fragments of 500,001 ">" bytes, 2 + 3 + ... + 500,001 times.
TEST(OverlappingFragments, CountsPast32Bits) {
  std::string page = "<pre>";
  for (int i = 0; i < 500000; ++i) page += "> alpha\n";
  page += "</pre>";
  TempFolder folder;
  const std::string path = WriteBytes(folder / "quoted.htm", page);
  const Setting& utf8 = Settings()[0];
  const FileAnalysis analysis = AnalyseFile(path, path, *utf8.code_page, *utf8.collator);
  EXPECT_EQ(analysis.fragment_count, 500002);
  EXPECT_EQ(RowTexts(analysis.table1), std::vector<std::string>{"125000750000 alpha"});
  EXPECT_EQ(RowTexts(analysis.table2), std::vector<std::string>{"125000750000 alpha"});
  EXPECT_EQ(analysis.word_count, 125000750000LL);
  EXPECT_EQ(analysis.report_line, "quoted.htm**=|=**,alpha");
}

}  // namespace
}  // namespace keyw
