// The corpus word list as tab-separated text (--corpus): every word with its count over
// all files and the number of files it occurs in, in corpus order; with --words visible
// also its count per million words and its dispersion over the files.
#include "batch/outputs.h"
#include "batch/tsv_text.h"
#include "platform/code_page.h"

namespace keyw {

namespace {

class CorpusOutput : public BatchOutput {
 public:
  CorpusOutput(std::string target, std::ostream& out) : BatchOutput(std::move(target), out) {}

  bool NeedsCorpus() const override { return true; }

  // Made where the words are ordered: a merge makes it on its corpus thread.
  void AddCorpus(const CorpusList& corpus) override {
    list_ = corpus.visible ? VisibleCorpusTsv(corpus.words, corpus.dispersion, corpus.corpus_words)
                           : CorpusTsv(corpus.words, *corpus.code_page);
  }

  void End(const RunEnd& /*run*/) override { Write(list_); }

 private:
  std::string list_;
};

}  // namespace

std::unique_ptr<BatchOutput> MakeCorpusOutput(std::string target, std::ostream& out) {
  return std::make_unique<CorpusOutput>(std::move(target), out);
}

}  // namespace keyw
