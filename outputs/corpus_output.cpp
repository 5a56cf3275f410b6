/*
 * Builds the corpus list as tab-separated text, one row for each word in the order given, with two
 * more columns for a visible corpus. CorpusOutput makes the whole list in AddCorpus, keeps it as a
 * string and writes it in End, so AddCorpus has to come first and the corpus itself is not needed
 * at the end.
 */
#include "outputs/corpus_output.h"

#include <charconv>

#include "corpus/corpus_list.h"
#include "formats/tsv_text.h"
#include "outputs/output.h"
#include "platform/code_page.h"

namespace keyw {

namespace {

// Appends one row of three fields. The word goes through AppendTsvField, so a tab or line feed
// inside it cannot split the row: the word a, tab, b with 12 and 3 gives "a\tb", 12 and 3.
void AppendCorpusRow(std::string& out, std::string_view word, long long count, long long files,
                     const CodePage& code_page) {
  AppendTsvField(out, word, code_page);
  // The numbers written in place, with no string made for each.
  char number[24];
  out += '\t';
  // A 64-bit number takes at most 20 characters with its sign, so 24 are enough and the error code
  // is not looked at.
  out.append(number, static_cast<size_t>(std::to_chars(number, number + sizeof number, count).ptr - number));
  out += '\t';
  out.append(number, static_cast<size_t>(std::to_chars(number, number + sizeof number, files).ptr - number));
  out += '\n';
}

}  // namespace

std::string CorpusTsv(const OrderedCorpus& words, const CodePage& code_page) {
  std::string out = "word\tcount\tfiles\n";
  // Room for most lists at once (a large one is not copied as it grows); what is not
  // used is never touched.
  out.reserve(out.size() + words.WordBytes() + words.size() * 8);
  for (size_t i = 0; i < words.size(); ++i) {
    // Near the end of the list this index runs past the last word, so Prefetch has to accept such
    // an index.
    words.Prefetch(i + OrderedCorpus::kPrefetchAhead);
    const CorpusWordView word = words[i];
    AppendCorpusRow(out, word.word, word.count, word.files, code_page);
  }
  return out;
}

// The same header and row function as for an OrderedCorpus, so equal words and counts give the
// same bytes from either.
std::string CorpusTsv(const std::vector<CorpusWord>& words, const CodePage& code_page) {
  std::string out = "word\tcount\tfiles\n";
  for (const CorpusWord& word : words) AppendCorpusRow(out, word.word, word.count, word.files, code_page);
  return out;
}

std::string VisibleCorpusTsv(const OrderedCorpus& words, const std::vector<double>& dispersions,
                             long long corpus_words) {
  std::string out = "word\tcount\tfiles\tper_million\tdispersion\n";
  // An estimate of 40 bytes a row, not a limit: longer rows make the string grow.
  out.reserve(words.size() * 40);
  for (size_t i = 0; i < words.size(); ++i) {
    words.Prefetch(i + OrderedCorpus::kPrefetchAhead);
    const CorpusWordView word = words[i];
    // Visible words are held in UTF-8 whatever the user's code page, which is why no code page is
    // passed in.
    AppendTsvField(out, word.word, CodePage::Utf8());
    out += '\t';
    out += std::to_string(word.count);
    out += '\t';
    out += std::to_string(word.files);
    out += '\t';
    out += FixedNumber(PerMillion(word.count, corpus_words), 2);
    out += '\t';
    // Dispersions are matched to words by index, so both must be in the same order. A word past
    // the end of dispersions gets "0.0000".
    out += FixedNumber(i < dispersions.size() ? dispersions[i] : 0, 4);
    out += '\n';
  }
  return out;
}

namespace {

class CorpusOutput : public Output {
 public:
  CorpusOutput(std::string target, std::ostream& out) : Output(std::move(target), out) {}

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

std::unique_ptr<Output> MakeCorpusOutput(std::string target, std::ostream& out) {
  return std::make_unique<CorpusOutput>(std::move(target), out);
}

}  // namespace keyw
