/*
 * Ends a batch report's list and cuts the excerpt around a word, which is searched for in bytes
 * but placed and measured in characters of the code page.
 */
#include "analysis/report.h"

#include "platform/code_page.h"

namespace keyw {

void AppendReportEnding(LineList& report_list, std::string_view frequent_words) {
  for (int i = 0; i < 3; ++i) report_list.Append("");
  report_list.Append(frequent_words);
}

WordContext FindWordContext(std::string_view text, std::string_view word, const CodePage& code_page) {
  constexpr size_t kBefore = 50;
  constexpr size_t kLength = 100;
  WordContext context;
  size_t start_byte = 0;
  if (!word.empty() && !text.empty()) {
    const size_t found = text.find(word);
    if (found != std::string_view::npos) {
      const size_t chars_before = code_page.CharCount(text.substr(0, found));
      context.position = chars_before + 1;
      if (chars_before >= kBefore) {
        // The test above keeps this unsigned subtraction from wrapping; 60 characters before the
        // word give position 61 and a start at offset 10.
        start_byte = code_page.ByteOffsetOfChar(text, chars_before - kBefore);
      }
    }
  }
  const std::string_view rest = text.substr(start_byte);
  // Counted from the excerpt's start, so the word itself uses up part of the 100.
  context.excerpt = std::string(rest.substr(0, code_page.ByteOffsetOfChar(rest, kLength)));
  return context;
}

}  // namespace keyw
