#include "corpus/page_collection.h"

#include "analysis/file_analysis.h"
#include "analysis/visible_text.h"
#include "analysis/word_counts.h"
#include "corpus/concordance.h"
#include "corpus/page_tables.h"
#include "corpus/phrases.h"
#include "platform/code_page.h"
#include "platform/failure.h"
#include "platform/file_reading.h"
#include "platform/paths.h"

namespace keyw {

namespace {

// Why a found page gave no words, or "" when it was no loss: the window shows a pipe, a
// socket or a device as a page without words, as designed.
std::string NoWordsReason(const FileAnalysis& analysis) {
  if (!analysis.no_file || analysis.no_file_reason == kSpecialFile) return "";
  return SystemErrorText(analysis.no_file_reason);
}

}  // namespace

PageCollector::PageCollector(const PageNeeds& needs, const Collator& collator, const CodePage& code_page)
    : needs_(needs), collator_(collator), code_page_(code_page) {
  if (needs.visible_words) {
    visible_.emplace(code_page, needs.encoding, needs.main_text ? PageText::kMain : PageText::kVisible);
  }
}

PageResult PageCollector::Collect(SourcePage& page, RunCounts& counts) {
  PageResult result;
  PageRecord& record = result.record;
  record.path = std::move(page.path);
  try {
    if (page.unread) {
      result.unread = std::move(page.unread);
      return result;
    }
    if (page.not_page) {
      result.not_page = std::move(page.not_page);
      return result;
    }
    if (!page.failure.empty()) {
      result.failed = true;
      result.failure = std::move(page.failure);
      return result;
    }
    AnalysisOptions options{.keep_counted_words = needs_.word_counts};
    options.looked_up = &page.looked_up;
    // Phrases and places are of the words the run counts: the design's, handed over as
    // the page is counted, or the visible text's, as it is read.
    const bool with_phrases = needs_.ngrams > 0;
    std::optional<PhraseCounter> page_phrases;
    std::optional<ConcordanceCollector> page_places;
    WordSinks sequences;
    if (with_phrases) sequences.Add(&page_phrases.emplace(needs_.ngrams));
    if (needs_.kwic) {
      sequences.Add(&page_places.emplace(*needs_.kwic, record.path, code_page_,
                                         visible_ ? CodePage::Utf8() : code_page_));
      if (needs_.kwic_max) page_places->KeepAtMost(*needs_.kwic_max);
    }
    if (visible_) {
      visible_->Start();
      options.keep_page_bytes = true;
    } else if (!sequences.Empty()) {
      options.fragment_words = &sequences;
    }
    FileAnalysis analysis =
        page.bytes ? AnalysePage(std::move(*page.bytes), record.path, code_page_, collator_, options)
                   : AnalyseFile(record.path, record.path, code_page_, collator_, options);
    std::string encoding;  // the visible words' encoding, for the JSON
    if (visible_ && analysis.page_bytes) {
      // An archive's record is read as its media type says; a file, as its name says.
      const bool plain_text = page.text_kind == TextKind::kPlain ||
                              (page.text_kind == TextKind::kByName && IsPlainTextName(record.path));
      visible_->Read(record.path, *analysis.page_bytes, page.charset, plain_text,
                     sequences.Empty() ? nullptr : &sequences, with_phrases);
      encoding = visible_->Decoding().encoding;
      result.encoding_message = visible_->Decoding().Message(record.path);
    }
    if (page_places) {
      ConcordanceRows rows = page_places->Rows();
      record.concordance = std::move(rows.text);
      record.concordance_file = std::move(rows.file);
      record.places_not_kept = page_places->PlacesNotKept();
    }
    if (page_phrases) counts.phrases.MergeFile(page_phrases->Counts());
    if (needs_.json) {
      record.json = FileJson(record.path, analysis, code_page_, encoding);
    }
    if (needs_.tsv) {
      AppendKeywordRowsTsv(record.tsv, record.path, OrderedKeywordRows(analysis.table1, analysis.table2, collator_),
                           code_page_);
    }
    // Added with the rest of the page's share, once nothing of it can fail any more.
    if (visible_) visible_->AddTo(counts.visible);
    record.word_count = analysis.word_count;
    if (analysis.counted_words) {
      record.distinct_words = static_cast<long long>(analysis.counted_words->InFirstOccurrenceOrder().size());
      if (!needs_.visible_words) counts.words.AddFile(*analysis.counted_words);
    }
    record.report_line = std::move(analysis.report_line);
    record.frequent_words_added = std::move(analysis.frequent_words_added);
    result.no_words_reason = NoWordsReason(analysis);
  } catch (...) {
    result.failed = true;
    result.failure = CaughtFailure();
  }
  return result;
}

}  // namespace keyw
