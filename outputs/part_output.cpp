// The part (--part): everything the other outputs need of a share of the pages, for a
// merge (shards/part_format.h). The part's head tells the words of all its pages, which
// are known only at the end, so the pages' records are kept encoded until then: in
// memory up to a few megabytes, then in a file, so that a part of a million pages does
// not hold them all.
#include <functional>
#include <utility>

#include "corpus/page_collection.h"
#include "outputs/output.h"
#include "platform/spill_file.h"
#include "shards/part_writer.h"

namespace keyw {

namespace {

class PartOutput : public Output {
 public:
  PartOutput(std::string target, std::ostream& out, PartHead head)
      : Output(std::move(target), out), head_(std::move(head)) {}

  void AddPage(const PageRecordView& page) override {
    if (page.concordance_file != nullptr) {
      // Many lines: from their file to the part's, a piece at a time.
      PutPlacesHead(pages_, page.concordance_file->Size());
      Spill();
      page.concordance_file->ForEachPiece([&](std::string_view piece) { spill_->Append(piece); });
      PageRecordView rest = page;
      rest.concordance_file = nullptr;
      rest.concordance = {};
      page_records_ += 1 + EncodePageRecords(pages_, rest);
    } else {
      page_records_ += EncodePageRecords(pages_, page);
    }
    if (pages_.size() >= kHeldBytes) Spill();
  }

  bool TakesCounts() const override { return true; }
  // A merge orders the words and phrases of all its parts itself: a part holds them in
  // an order that needs no collation, the same on every run.
  void TakeCounts(RunCounts& counts) override {
    if (head_.visible_words) {
      counts.visible.AddTotalsTo(counts.words);
      head_.corpus_words = counts.visible.Words();
      visible_ = &counts.visible;
    }
    words_ = counts.words.TakeInCountAndByteOrder();
    if (head_.ngrams > 0) phrases_ = counts.phrases.TakeInCountAndByteOrder();
  }

  void End(const RunEnd& run) override {
    const std::function<void(std::string_view)> write = [&](std::string_view piece) { Write(piece); };
    PartWriter writer(write);
    writer.Begin(head_);
    if (spill_) {
      Spill();
      bool first = true;
      spill_->ForEachPiece([&](std::string_view piece) {
        writer.AddRecords(piece, first ? page_records_ : 0);
        first = false;
      });
      spill_.reset();
    } else {
      writer.AddRecords(pages_, page_records_);
    }
    std::string().swap(pages_);
    if (run.passed_over != nullptr) {
      for (const PassedOver& message : *run.passed_over) writer.AddPassedOver(message);
    }
    if (run.not_pages.Total() > 0) writer.AddNotPages(run.not_pages);
    for (size_t i = 0; i < words_.size(); ++i) {
      words_.Prefetch(i + OrderedCorpus::kPrefetchAhead);
      writer.AddWord(words_[i]);
    }
    if (visible_ != nullptr) {
      for (size_t i = 0; i < words_.size(); ++i) {
        const std::string_view word = words_[i].word;
        writer.AddPostings(word, visible_->PostingsBytes(word));
      }
    }
    for (size_t i = 0; i < phrases_.size(); ++i) {
      phrases_.Prefetch(i + OrderedCorpus::kPrefetchAhead);
      writer.AddPhrase(phrases_[i]);
    }
    writer.Finish();
  }

 private:
  static constexpr size_t kHeldBytes = size_t{8} << 20;

  void Spill() {
    if (!spill_) spill_ = std::make_unique<SpillFile>();
    spill_->Append(pages_);
    pages_.clear();
  }

  PartHead head_;
  std::string pages_;  // the pages' records, encoded, that are not in spill_
  std::unique_ptr<SpillFile> spill_;
  uint64_t page_records_ = 0;
  OrderedCorpus words_;
  OrderedCorpus phrases_;
  const VisibleCorpus* visible_ = nullptr;  // the run's, which outlives the output's end
};

}  // namespace

std::unique_ptr<Output> MakePartOutput(std::string target, std::ostream& out, PartHead head) {
  return std::make_unique<PartOutput>(std::move(target), out, std::move(head));
}

}  // namespace keyw
