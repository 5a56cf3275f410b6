// The keyword report and the word context: small text routines shared by the window and
// the batch command.
#pragma once

#include <string>
#include <string_view>

#include "analysis/line_list.h"

namespace keyw {

class CodePage;

// Ends a batch run's report: three empty lines, then the frequent words gathered since
// the program started.
void AppendReportEnding(LineList& report_list, std::string_view frequent_words);

// Calls visit(word) for each word of a list of words as the report's last line and its
// lines' keywords hold them: ",word" for each (no word holds ","); empty words are
// passed over.
//   ",a,,b" -> "a", "b"
template <class Visit>
void ForEachListedWord(std::string_view list, Visit visit) {
  for (size_t start = 0; start < list.size();) {
    size_t end = list.find(',', start);
    if (end == std::string_view::npos) end = list.size();
    if (end > start) visit(list.substr(start, end - start));
    start = end + 1;
  }
}

// The stretch of a text around the first occurrence of a word, as the word table's
// double click shows it. Positions count characters of the code page.
struct WordContext {
  size_t position = 0;  // 1-based character position of the first occurrence; 0 = none
  std::string excerpt;  // up to 100 characters from 50 before it (from the start when
                        // it stands within the first 50 or was not found)
};

// Finds word in text byte for byte (letter case counts; an occurrence inside a longer
// word counts). An empty word or text finds nothing.
WordContext FindWordContext(std::string_view text, std::string_view word, const CodePage& code_page);

}  // namespace keyw
