// The phrase list as tab-separated text (--phrases): every phrase seen at least
// --min-count times, with its count over all files and the number of files it occurs
// in, in corpus order.
#include "batch/outputs.h"
#include "batch/phrases.h"
#include "platform/code_page.h"

namespace keyw {

namespace {

class PhrasesOutput : public BatchOutput {
 public:
  PhrasesOutput(std::string target, std::ostream& out, long long min_count)
      : BatchOutput(std::move(target), out), min_count_(min_count) {}

  bool NeedsPhrases() const override { return true; }

  void AddPhrases(const OrderedCorpus& phrases, const CodePage& code_page) override {
    list_ = PhrasesTsv(phrases, min_count_, code_page);
  }

  void End(const RunEnd& /*run*/) override { Write(list_); }

 private:
  long long min_count_;
  std::string list_;
};

}  // namespace

std::unique_ptr<BatchOutput> MakePhrasesOutput(std::string target, std::ostream& out, long long min_count) {
  return std::make_unique<PhrasesOutput>(std::move(target), out, min_count);
}

}  // namespace keyw
