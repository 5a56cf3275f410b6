#include "batch/phrases.h"

#include "batch/tsv_text.h"

namespace keyw {

void PhraseCounter::AddWords(std::string_view word, uint64_t times) {
  const size_t size = window_.size();
  window_[next_].word.assign(word);
  window_[next_].times = times;
  next_ = next_ + 1 == size ? 0 : next_ + 1;
  if (held_ < size) ++held_;
  if (held_ < size) return;
  // The ring is full: the oldest word is where the next one goes.
  phrase_.clear();
  for (size_t i = 0, at = next_; i < size; ++i, at = at + 1 == size ? 0 : at + 1) {
    if (i > 0) phrase_ += ' ';
    phrase_ += window_[at].word;
  }
  counts_[phrase_] += static_cast<long long>(window_[next_].times);
}

std::string PhrasesTsv(const OrderedCorpus& phrases, long long min_count, const CodePage& code_page) {
  std::string out = "phrase\tcount\tfiles\n";
  for (size_t i = 0; i < phrases.size(); ++i) {
    phrases.Prefetch(i + OrderedCorpus::kPrefetchAhead);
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

}  // namespace keyw
