/*
 * Turns the comparison of the corpus with a reference list into one text table. AddCorpus scores
 * the words and renders the whole table into list_; End only writes that string. AddCorpus must
 * therefore have finished before End runs, or the output would be empty.
 */
#include "outputs/keyness_output.h"

#include "corpus/corpus_list.h"
#include "formats/tsv_text.h"
#include "outputs/output.h"
#include "platform/code_page.h"

namespace keyw {

namespace {

std::string_view UseName(KeyUse use) {
  switch (use) {
    case KeyUse::kOver: return "over";
    case KeyUse::kUnder: return "under";
    // Falls through to the shared return, so a value outside the enumerators also yields a string.
    case KeyUse::kEqual: break;
  }
  return "equal";
}

class KeynessOutput : public Output {
 public:
  KeynessOutput(std::string target, std::ostream& out, std::shared_ptr<const ReferenceList> reference)
      : Output(std::move(target), out), reference_(std::move(reference)) {}

  bool NeedsCorpus() const override { return true; }

  // Made where the words are ordered: a merge makes it on its corpus thread.
  void AddCorpus(const CorpusList& corpus) override {
    // Keeps the finished text, not the rows, so End needs no corpus. Nothing that handles pages
    // touches list_.
    list_ = KeynessTsv(MakeKeynessList(corpus.words, *reference_, *corpus.code_page, corpus.stop_words));
  }

  void End(const RunEnd& /*run*/) override { Write(list_); }

 private:
  std::shared_ptr<const ReferenceList> reference_;
  std::string list_;
};

}  // namespace

std::string KeynessTsv(const KeynessList& list) {
  std::string out = "word\tcount\tper_million\treference_count\treference_per_million\tlog_likelihood\tlog_ratio\tuse\n";
  // 64 bytes a row is only an estimate; the string still grows for longer rows.
  out.reserve(list.rows.size() * 64 + out.size());
  for (const KeynessRow& row : list.rows) {
    out += row.word;
    out += '\t';
    out += std::to_string(row.count);
    out += '\t';
    out += FixedNumber(PerMillion(row.count, list.total), 2);
    out += '\t';
    out += std::to_string(row.reference_count);
    out += '\t';
    out += FixedNumber(PerMillion(row.reference_count, list.reference_total), 2);
    out += '\t';
    out += FixedNumber(row.score.g2, 3);
    out += '\t';
    out += FixedNumber(row.score.log_ratio, 3);
    out += '\t';
    out += UseName(row.score.use);
    out += '\n';
  }
  // Seven tabs match the header's eight columns: an empty word, four figures, three empty fields.
  // A total of 0 gives 0.00 per million instead of 1000000.00.
  out += '\t' + std::to_string(list.total) + '\t' + FixedNumber(list.total == 0 ? 0 : 1e6, 2) + '\t' +
         std::to_string(list.reference_total) + '\t' + FixedNumber(list.reference_total == 0 ? 0 : 1e6, 2) +
         "\t\t\t\n";
  return out;
}

std::unique_ptr<Output> MakeKeynessOutput(std::string target, std::ostream& out,
                                               std::shared_ptr<const ReferenceList> reference) {
  return std::make_unique<KeynessOutput>(std::move(target), out, std::move(reference));
}

}  // namespace keyw
