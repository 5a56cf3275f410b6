// The report page of a batch run (--html): one self-contained HTML file that needs no
// network, no other file and no script from elsewhere. It shows the folder, the masks and
// the totals, a bar chart of the most frequent corpus words and a rank/frequency plot on
// log-log axes (both inline SVG), with a reference list the top keywords against it (a
// chart and a table), the head of the corpus word list, the files with their
// keyword line, and the frequent words. The tables are plain HTML, readable without
// scripts; one small inline script sorts them by a click on a column header.
//
// Every text from the tree (paths, words, the folder, the masks) is decoded in the code
// page and escaped, and the page's content security policy lets only its own script run
// and nothing load, so a file named "<img src=x onerror=alert(1)>.htm" shows as text.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "corpus/corpus_counter.h"
#include "corpus/corpus_list.h"
#include "corpus/keyness.h"
#include "formats/html_text.h"

namespace keyw {

class CodePage;
class Collator;

inline constexpr size_t kReportBarChartWords = 30;
inline constexpr size_t kReportCorpusRows = 1000;
inline constexpr size_t kReportKeywords = 50;
// The files table shows this many files at most, those with the most words: a table of
// every file of a large tree makes a page of many megabytes that a browser lays out for
// half a minute. The JSON account and the keyword rows hold every file.
inline constexpr size_t kReportFileRows = 1000;
// A file's keyword cell shows this many of its keywords and how many more it has; the
// frequent words table shows kReportCorpusRows words at most.
inline constexpr size_t kReportRowKeywords = 20;

struct ReportPageFile {
  std::string_view path;
  long long words = 0;           // words counted
  long long distinct_words = 0;  // distinct words
  std::string_view keywords;     // the report line's words: ",word" for each
};

// The rows of the files table: of the files added, the kReportFileRows with the most
// words (of two with as many, the one added first), each row made as its file is added
// and kept only while it is among them; Rows gives them in the order they were added.
//   limit 2; add 5, 9, 7 words -> the rows of the files with 9 and 7, in that order
class ReportPageFiles {
 public:
  explicit ReportPageFiles(size_t limit = kReportFileRows) : limit_(limit) {}
  void Add(const ReportPageFile& file, const CodePage& code_page);
  size_t Added() const { return added_; }
  // The rows kept, in the order of adding, concatenated.
  std::string Rows() const;

 private:
  struct Row {
    long long words;
    size_t number;
    std::string html;
  };
  size_t limit_;
  size_t added_ = 0;
  std::vector<Row> heap_;  // the kept rows, the one to drop first at the front
};

struct ReportPageInput {
  std::string folder;
  std::string masks;
  const CorpusList* corpus = nullptr;  // ordered, the whole list
  std::string file_rows;        // the files table's rows (ReportPageFiles::Rows)
  size_t file_count = 0;        // files analysed
  size_t file_rows_shown = 0;   // how many of them file_rows holds
  long long words_counted = 0;  // words counted in all of them (the visible corpus's words instead)
  std::string frequent_words;   // the report's last line
  size_t files_left_out = 0;
  // With --reference: the over-used words, by log-likelihood, at most kReportKeywords,
  // with the totals; the page then has a chart and a table of them.
  const KeynessList* keywords = nullptr;
};

// The whole page, handed to write in three pieces: what comes before the files' rows,
// the rows (input.file_rows, not copied), and what follows them. The frequent words are
// shown once each, with the number of times they were selected, ordered as the corpus
// list is.
void WriteReportPage(const ReportPageInput& input, const CodePage& code_page, const Collator& collator,
                     const std::function<void(std::string_view)>& write);

}  // namespace keyw
