// The whole analysis of one page on arbitrary bytes, against the plain reference: the
// fragments, the words and the entry count of the 32 steps, the counted and selected
// words, the table rows, the report line and the frequent words. Both the headless
// analysis (AnalyseFile) and the window's step-by-step route (fragments into a word
// list, the word step on the list, counting the list) are checked, in UTF-8 with the
// root order and in Windows-1251 with the Russian order.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/file_analysis.h"
#include "analysis/keyword_selection.h"
#include "analysis/line_list.h"
#include "analysis/progress.h"
#include "analysis/tag_text_parser.h"
#include "analysis/word_normaliser.h"
#include "fuzz_check.h"
#include "platform/code_page.h"
#include "platform/collation.h"
#include "reference.h"

namespace {

using keyw::LineList;
using keyw::fuzz::ExpectEqual;
namespace ref = keyw::reference;

// Inputs longer than this are passed over, so that the reference's quadratic count
// stays fast.
constexpr size_t kMaxInput = 2048;
constexpr std::string_view kListedPath = "  /site/sub/page.htm ";

struct Setting {
  std::unique_ptr<keyw::CodePage> code_page;
  std::unique_ptr<keyw::Collator> collator;
};

const std::vector<Setting>& Settings() {
  static const std::vector<Setting> settings = [] {
    std::vector<Setting> s;
    for (const auto& [charset, locale] : {std::pair{"UTF-8", ""}, std::pair{"CP1251", "ru_RU"}}) {
      Setting setting;
      setting.code_page = keyw::CodePage::ForName(charset);
      setting.collator = std::make_unique<keyw::Collator>(locale, *setting.code_page);
      s.push_back(std::move(setting));
    }
    return s;
  }();
  return settings;
}

std::vector<std::string> Entries(const LineList& list) {
  std::vector<std::string> out;
  for (size_t i = 0; i < list.Count(); ++i) out.emplace_back(list[i]);
  return out;
}

template <typename RowT>
std::vector<std::string> RowTexts(const std::vector<RowT>& rows) {
  std::vector<std::string> out;
  for (const RowT& row : rows) out.push_back(row.caption + " | " + row.word);
  return out;
}

class MaxProgress final : public keyw::Progress {
 public:
  void SetMax(long long max) override { if (!max_set_) { first_max = max; max_set_ = true; } }
  void SetPosition(long long) override {}
  void Pump() override {}
  long long first_max = -1;

 private:
  bool max_set_ = false;
};

class Tables final : public keyw::KeywordTables {
 public:
  void ClearTable1() override { table1.clear(); }
  void AddRow(int table, std::string_view caption, std::string_view word) override {
    (table == 1 ? table1 : table2).push_back(ref::Row{std::string(caption), std::string(word)});
  }
  std::vector<ref::Row> table1, table2;
};

LineList ProgramRule() {
  LineList rule;
  for (const std::string_view line : keyw::kProgramParserRule) rule.Append(line);
  return rule;
}

void Check(std::string_view input, const Setting& setting) {
  const keyw::CodePage& code_page = *setting.code_page;
  const keyw::Collator& collator = *setting.collator;
  const bool utf8 = code_page.IsUtf8();
  const std::string& path = keyw::fuzz::ScratchPath();

  // Reference, from the rules alone.
  const ref::Lines fragments = ref::Fragments(ref::Text(ref::SetText(input)));
  const ref::Words words = ref::Normalise(fragments, utf8);
  const ref::Selection selection = ref::CountAndSelect(
      words.words, kListedPath, utf8,
      [&](std::string_view a, std::string_view b) { return collator.Compare(a, b); });

  // The window's scan: the text form, then one event per match.
  keyw::TagTextParser parser;
  parser.SetParser(ProgramRule());
  LineList word_list;
  parser.SetOnKeyFound([&](std::string_view, std::string_view results, std::string_view) { word_list.Append(results); });
  parser.ScanFile(path);
  ExpectEqual(Entries(word_list), fragments, "fragments of the scan");

  // The batch scan, cut from the bytes as read.
  std::vector<std::string> cut;
  parser.ScanFileFragments(path, [&](std::string_view fragment) { cut.emplace_back(fragment); });
  ExpectEqual(cut, fragments, "fragments cut from the bytes");

  // The word step, one pass and literal.
  keyw::WordNormaliser normaliser(code_page);
  for (const std::string& fragment : fragments) normaliser.AddFragment(fragment);
  const keyw::NormalisedWords fast = normaliser.Finish();
  ExpectEqual(Entries(fast.words), words.words, "words");
  ExpectEqual(fast.entry_count, words.entry_count, "entries after the 32 steps");

  // The window's word step and count on the list.
  MaxProgress word_progress;
  keyw::NormaliseWordList(word_list, code_page, word_progress);
  ExpectEqual(Entries(word_list), words.words, "words of the word list");
  ExpectEqual(word_progress.first_max, words.entry_count, "progress maximum of the word step");
  LineList report;
  std::string frequent;
  Tables tables;
  keyw::NoProgress no_progress;
  keyw::CountAndSelect(word_list, report, frequent, kListedPath, code_page, collator, no_progress, tables);
  ExpectEqual(RowTexts(tables.table1), RowTexts(selection.table1), "table 1 of the window's count");
  ExpectEqual(RowTexts(tables.table2), RowTexts(selection.table2), "table 2 of the window's count");
  ExpectEqual(Entries(report), ref::Lines{selection.report_line}, "report line of the window's count");
  ExpectEqual(frequent, selection.frequent_words, "frequent words of the window's count");
  ExpectEqual(static_cast<long long>(word_list.Count()), 0LL, "the word list is emptied");

  // The headless analysis of the file.
  const keyw::FileAnalysis analysis =
      keyw::AnalyseFile(path, kListedPath, code_page, collator, keyw::AnalysisOptions{.selection_range = true});
  ExpectEqual(analysis.selection_range, selection.count_entries, "range of the selection");
  // The same range measured after the analysis, as the window's batch run measures it.
  const keyw::FileAnalysis later = keyw::AnalyseFile(
      path, kListedPath, code_page, collator,
      keyw::AnalysisOptions{.selection_range = true, .selection_range_later = true});
  if (later.measure_selection_range) {
    ExpectEqual(later.measure_selection_range(collator), selection.count_entries, "range of the selection, later");
  } else {
    ExpectEqual(later.selection_range, selection.count_entries, "range of a large page's selection");
  }
  ExpectEqual(analysis.fragment_count, static_cast<long long>(fragments.size()), "fragment count");
  ExpectEqual(analysis.entry_count, words.entry_count, "entry count of the analysis");
  ExpectEqual(analysis.word_count, static_cast<long long>(words.words.size()), "word count of the analysis");
  ExpectEqual(RowTexts(analysis.table1), RowTexts(selection.table1), "table 1");
  ExpectEqual(RowTexts(analysis.table2), RowTexts(selection.table2), "table 2");
  ExpectEqual(analysis.report_line, selection.report_line, "report line");
  ExpectEqual(analysis.frequent_words_added, selection.frequent_words, "frequent words");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const keyw::fuzz::ScratchFile scratch(input);
  for (const Setting& setting : Settings()) Check(input, setting);
  return 0;
}
