// One page's share of every output: what the report, the JSON account, the keyword rows,
// the report page and the concordance take of it. A run makes one on the thread that
// analyses the page and keeps it until the page's turn comes; a part holds the same
// record, and a merge reads it back as a view into the part's bytes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/spill_file.h"

namespace keyw {

// The record as views: into a PageRecord, or into a part's bytes.
struct PageRecordView {
  std::string_view path;  // as the outputs name the page
  std::string_view report_line;
  std::string_view frequent_words_added;  // ",word" for each word it added to the frequent words
  std::string_view json;  // the page's object in the JSON account (a run made without --json: empty)
  std::string_view tsv;   // the page's keyword rows (a run made without --tsv: empty)
  long long word_count = 0;
  long long distinct_words = 0;  // counted when the corpus words are (else 0)
  std::string_view concordance;  // the page's concordance lines (with --kwic)
  // When set, the page's concordance lines are in this file instead (there were many).
  const SpillFile* concordance_file = nullptr;
  // Places of the --kwic word found beyond the lines kept: a concordance of at most so
  // many lines needs no more of any page.
  long long places_not_kept = 0;
};

struct PageRecord {
  std::string path;
  std::string report_line;
  std::string frequent_words_added;
  std::string json;
  std::string tsv;
  long long word_count = 0;
  long long distinct_words = 0;
  std::string concordance;
  long long places_not_kept = 0;
  std::shared_ptr<const SpillFile> concordance_file;  // the lines, when there were many
  bool operator==(const PageRecord&) const = default;

  PageRecordView View() const {
    return PageRecordView{path,        report_line,  frequent_words_added,    json, tsv, word_count,
                          distinct_words, concordance, concordance_file.get(), places_not_kept};
  }
  static PageRecord Of(const PageRecordView& view) {
    return PageRecord{std::string(view.path), std::string(view.report_line), std::string(view.frequent_words_added),
                      std::string(view.json),  std::string(view.tsv),         view.word_count,
                      view.distinct_words,     std::string(view.concordance), view.places_not_kept, nullptr};
  }
};

}  // namespace keyw
