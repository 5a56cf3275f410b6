#include "batch/phrases.h"

#include "batch/tsv_text.h"

namespace keyw {

void PhraseCounter::AddWords(std::string_view word, uint64_t times) {
  if (window_.size() == words_) window_.pop_front();
  window_.emplace_back(std::string(word), times);
  if (window_.size() < words_) return;
  phrase_.clear();
  for (const auto& [w, t] : window_) {
    if (!phrase_.empty()) phrase_ += ' ';
    phrase_ += w;
  }
  counts_[phrase_] += static_cast<long long>(window_.front().second);
}

std::string PhrasesTsv(const std::vector<CorpusWord>& phrases, long long min_count, const CodePage& code_page) {
  std::string out = "phrase\tcount\tfiles\n";
  for (const CorpusWord& phrase : phrases) {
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
