// The word step made literally; see step_by_step_normaliser.h.
#include "step_by_step_normaliser.h"

#include <string>
#include <string_view>
#include <utility>

#include "analysis/text_form.h"
#include "platform/code_page.h"

namespace keyw::testing_support {

namespace {

// Scans from left to right and does not look again at what it has written, so a doubled pattern
// only halves a run: four blanks with "  " replaced by " " leave two, not one.
std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (size_t found = text.find(pattern); found != std::string_view::npos; found = text.find(pattern, pos)) {
    out.append(text.substr(pos, found - pos));
    out.append(replacement);
    pos = found + pattern.size();
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace

NormalisedWords NormaliseStepByStep(const LineList& fragments, const CodePage& code_page) {
  // Order matters: "quot" goes before "laquo", so "laquot" leaves "la". The repeated pairs halve
  // again: 33 blanks become 17, then 9, and as 9 line breaks go on to 5, 3 and 2.
  static constexpr std::pair<std::string_view, std::string_view> kSteps[] = {
      {",", " "},  {":", " "},  {".", " "},  {"-", " "},  {"=", " "},        {"*", " "},
      {"&", " "},  {"%", " "},  {"|", " "},  {"+", " "},  {"]", " "},        {"[", " "},
      {"{", " "},  {"}", " "},  {">", " "},  {"<", " "},  {",", " "},        {";", " "},
      {"\"", " "}, {"'", " "},  {")", " "},  {"(", " "},  {"quot", " "},     {"nbsp", " "},
      {"laquo", " "}, {"raquo", " "}, {"  ", " "}, {"  ", " "}, {" ", "\r\n"}, {"\r\n\r\n", "\r\n"},
      {"\r\n\r\n", "\r\n"}, {"\r\n\r\n", "\r\n"},
  };
  LineList list;
  {
    const std::string text = fragments.Text();
    list.SetText(TrimText(text));
  }
  for (const auto& [pattern, replacement] : kSteps) list.SetText(ReplaceAll(list.Text(), pattern, replacement));
  NormalisedWords result;
  // Taken before the filter below, so empty and one-character entries count here although they do
  // not become words.
  result.entry_count = static_cast<long long>(list.Count());
  for (size_t i = 0; i < list.Count(); ++i) {
    if (code_page.HasMoreCharsThan(list[i], 1)) result.words.Append(list[i]);
  }
  return result;
}

}  // namespace keyw::testing_support
