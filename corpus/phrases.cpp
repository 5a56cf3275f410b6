#include "corpus/phrases.h"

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
  counts_.AddTotals(phrase_, static_cast<long long>(window_[next_].times), 0);
}

}  // namespace keyw
