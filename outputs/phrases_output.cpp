/*
 * Turns the ordered phrases into tab-separated text and writes it as one of a run's outputs.
 * AddPhrases builds the whole text and keeps it in list_, and End writes it, so AddPhrases has to
 * come first or End writes an empty string.
 */
#include "outputs/phrases_output.h"

#include "formats/tsv_text.h"
#include "outputs/output.h"
#include "platform/code_page.h"

namespace keyw {

std::string PhrasesTsv(const OrderedCorpus& phrases, long long min_count, const CodePage& code_page) {
  std::string out = "phrase\tcount\tfiles\n";
  for (size_t i = 0; i < phrases.size(); ++i) {
    phrases.Prefetch(i + OrderedCorpus::kPrefetchAhead);
    // With min_count 3 and counts 7, 3, 2, the first two phrases get a line and the loop stops at
    // the third.
    const CorpusWordView phrase = phrases[i];
    // In corpus order the counts only fall: the rest are all below the minimum.
    if (phrase.count < min_count) break;
    AppendTsvField(out, phrase.word, code_page);
    out += '\t';
    out += std::to_string(phrase.count);
    out += '\t';
    out += std::to_string(phrase.files);
    out += '\n';
  }
  return out;
}

namespace {

class PhrasesOutput : public Output {
 public:
  PhrasesOutput(std::string target, std::ostream& out, long long min_count)
      : Output(std::move(target), out), min_count_(min_count) {}

  bool NeedsPhrases() const override { return true; }

  void AddPhrases(const OrderedCorpus& phrases, const CodePage& code_page) override {
    // The text is made here, so End needs neither the phrases nor the code page.
    list_ = PhrasesTsv(phrases, min_count_, code_page);
  }

  void End(const RunEnd& /*run*/) override { Write(list_); }

 private:
  long long min_count_;
  std::string list_;
};

}  // namespace

std::unique_ptr<Output> MakePhrasesOutput(std::string target, std::ostream& out, long long min_count) {
  return std::make_unique<PhrasesOutput>(std::move(target), out, min_count);
}

}  // namespace keyw
