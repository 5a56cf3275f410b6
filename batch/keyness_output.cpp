// The keyness list as tab-separated text (--keyness): every word of the corpus or the
// reference with its counts, per-million figures, log-likelihood and Log Ratio, ordered
// by log-likelihood (batch/keyness.h).
#include "batch/keyness.h"
#include "batch/outputs.h"
#include "platform/code_page.h"

namespace keyw {

namespace {

class KeynessOutput : public BatchOutput {
 public:
  KeynessOutput(std::string target, std::ostream& out, std::shared_ptr<const ReferenceList> reference)
      : BatchOutput(std::move(target), out), reference_(std::move(reference)) {}

  bool NeedsCorpus() const override { return true; }

  // Made where the words are ordered: a merge makes it on its corpus thread.
  void AddCorpus(const CorpusList& corpus) override {
    list_ = KeynessTsv(MakeKeynessList(corpus.words, *reference_, *corpus.code_page, corpus.stop_words));
  }

  void End(const RunEnd& /*run*/) override { Write(list_); }

 private:
  std::shared_ptr<const ReferenceList> reference_;
  std::string list_;
};

}  // namespace

std::unique_ptr<BatchOutput> MakeKeynessOutput(std::string target, std::ostream& out,
                                               std::shared_ptr<const ReferenceList> reference) {
  return std::make_unique<KeynessOutput>(std::move(target), out, std::move(reference));
}

}  // namespace keyw
