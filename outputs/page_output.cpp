// The report page (--html): each page's row of the files table made as the file is
// added, the rest of the page (outputs/report_page.h) at the end.
#include <algorithm>
#include <cstdint>
#include <string>

#include "analysis/keyword_selection.h"
#include "outputs/output.h"
#include "outputs/report_page.h"
#include "platform/code_page.h"
#include "platform/collation.h"
#include "platform/failure.h"

namespace keyw {

namespace {

class PageOutput : public Output {
 public:
  PageOutput(std::string target, std::ostream& out, std::string folder, std::string masks,
             std::shared_ptr<const ReferenceList> reference)
      : Output(std::move(target), out), reference_(std::move(reference)) {
    page_.folder = std::move(folder);
    page_.masks = std::move(masks);
  }

  void AddPage(const PageRecordView& page) override {
    // The report line is the name part, the separator, then the file's words.
    const size_t words_at = FileNamePart(page.path).size() + kReportSeparator.size();
    const std::string_view line = page.report_line;
    files_.Add(ReportPageFile{page.path, page.word_count, page.distinct_words,
                              line.substr(std::min(words_at, line.size()))},
               CodePage::Current());
    // Parts hold counts that another program may have written: a total past the largest
    // count is refused, not wrapped.
    if (__builtin_add_overflow(page_.words_counted, page.word_count, &page_.words_counted)) {
      throw Failure("The words counted in all files add up to more than " + std::to_string(INT64_MAX));
    }
  }

  bool NeedsCorpus() const override { return true; }

  void AddCorpus(const CorpusList& corpus) override {
    page_.corpus = &corpus;
    if (reference_) {
      // Only over-used words are shown, and every one of them is in the corpus.
      keywords_ = TopOverUsedWords(corpus.words, *reference_, *corpus.code_page, kReportKeywords, corpus.stop_words);
      page_.keywords = &keywords_;
    }
  }

  void End(const RunEnd& run) override {
    page_.frequent_words = run.frequent_words;
    page_.files_left_out = run.files_left_out;
    page_.file_count = files_.Added();
    page_.file_rows = files_.Rows();
    page_.file_rows_shown = std::min(page_.file_count, kReportFileRows);
    WriteReportPage(page_, CodePage::Current(), Collator::Current(), [&](std::string_view piece) { Write(piece); });
  }

 private:
  std::shared_ptr<const ReferenceList> reference_;
  KeynessList keywords_;
  ReportPageInput page_;
  ReportPageFiles files_;
};

}  // namespace

std::unique_ptr<Output> MakePageOutput(std::string target, std::ostream& out, std::string folder,
                                            std::string masks, std::shared_ptr<const ReferenceList> reference) {
  return std::make_unique<PageOutput>(std::move(target), out, std::move(folder), std::move(masks),
                                      std::move(reference));
}

}  // namespace keyw
