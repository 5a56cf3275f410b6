#include "batch/corpus.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "platform/collation.h"

namespace keyw {

void CorpusCounter::AddFile(std::vector<WordCount>& word_counts) {
  for (WordCount& counted : word_counts) {
    // try_emplace leaves the word alone when it is already there.
    Totals& totals = totals_.try_emplace(std::move(counted.word)).first->second;
    totals.count += counted.count;
    totals.files += 1;
  }
  word_counts.clear();
}

void CorpusCounter::Merge(CorpusCounter& other) {
  if (totals_.empty()) {
    totals_.swap(other.totals_);
    return;
  }
  for (auto& [word, theirs] : other.totals_) {
    Totals& ours = totals_[word];
    ours.count += theirs.count;
    ours.files += theirs.files;
  }
  other.totals_.clear();
}

std::vector<CorpusWord> CorpusCounter::TakeOrdered(const Collator& collator) {
  std::vector<CorpusWord> words;
  words.reserve(totals_.size());
  for (auto node = totals_.begin(); node != totals_.end();) {
    auto taken = totals_.extract(node++);
    words.push_back(CorpusWord{std::move(taken.key()), taken.mapped().count, taken.mapped().files});
  }
  std::vector<long long> counts;
  std::vector<std::string_view> views;
  counts.reserve(words.size());
  views.reserve(words.size());
  for (const CorpusWord& word : words) {
    counts.push_back(word.count);
    views.push_back(word.word);
  }
  const std::vector<size_t> order = OrderByCountThenWord(counts, views, collator);
  std::vector<CorpusWord> ordered;
  ordered.reserve(words.size());
  for (size_t index : order) ordered.push_back(std::move(words[index]));
  return ordered;
}

std::vector<size_t> OrderByCountThenWord(const std::vector<long long>& counts,
                                         const std::vector<std::string_view>& words, const Collator& collator) {
  // Sort keys once per word rather than a collator comparison per pair.
  std::vector<std::string> keys(words.size());
  for (size_t i = 0; i < words.size(); ++i) collator.SortKey(words[i], keys[i]);
  std::vector<size_t> order(words.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (counts[a] != counts[b]) return counts[a] > counts[b];
    if (const int c = keys[a].compare(keys[b]); c != 0) return c < 0;
    return words[a] < words[b];
  });
  return order;
}

}  // namespace keyw
