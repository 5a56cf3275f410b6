#include "corpus/keyness.h"

#include <algorithm>
#include <cmath>

#include "formats/tsv_text.h"
#include "platform/code_page.h"

namespace keyw {

namespace {

// The Log Ratio's stand-in for a count of 0.
constexpr double kZeroCount = 0.5;

// count ln(count / expected), 0 for a count of 0.
double LikelihoodTerm(double count, double expected) { return count == 0 ? 0 : count * std::log(count / expected); }

}  // namespace

KeynessScore ScoreKeyness(long long a, long long b, long long c, long long d) {
  KeynessScore score;
  if (c <= 0 || d <= 0) return score;
  const double fa = static_cast<double>(a), fb = static_cast<double>(b);
  const double fc = static_cast<double>(c), fd = static_cast<double>(d);
  // Compared as whole numbers, so that equal relative frequencies are told exactly.
  const __int128 left = static_cast<__int128>(a) * d, right = static_cast<__int128>(b) * c;
  score.use = left > right ? KeyUse::kOver : left < right ? KeyUse::kUnder : KeyUse::kEqual;
  if (score.use == KeyUse::kEqual) return score;
  const double e1 = fc * (fa + fb) / (fc + fd);
  const double e2 = fd * (fa + fb) / (fc + fd);
  score.g2 = std::max(0.0, 2 * (LikelihoodTerm(fa, e1) + LikelihoodTerm(fb, e2)));
  score.log_ratio = std::log2(((a == 0 ? kZeroCount : fa) / fc) / ((b == 0 ? kZeroCount : fb) / fd));
  return score;
}

namespace {

// The order of the keyness list: see MakeKeynessList.
bool RowBefore(const KeynessRow& x, const KeynessRow& y) {
  if (x.score.g2 != y.score.g2) return x.score.g2 > y.score.g2;
  if (x.score.use != y.score.use) return x.score.use > y.score.use;
  if (x.count != y.count) return x.count > y.count;
  if (x.reference_count != y.reference_count) return x.reference_count > y.reference_count;
  return x.word < y.word;
}

// A corpus word's row, scored; *reference_index is where the reference has the word, or
// ReferenceList::npos.
KeynessRow ScoredRow(const CorpusWordView& word, const ReferenceList& reference, const KeynessList& list,
                     const CodePage& code_page, size_t* reference_index) {
  KeynessRow row;
  AppendTsvField(row.word, word.word, code_page);
  row.corpus_word = word.word;
  row.count = word.count;
  *reference_index = reference.IndexOf(row.word);
  if (*reference_index != ReferenceList::npos) row.reference_count = reference.Words()[*reference_index].count;
  row.score = ScoreKeyness(row.count, row.reference_count, list.total, list.reference_total);
  return row;
}

// The list's totals, before its rows; the stop words (which the corpus has left out
// already) are left out of the reference too, into *stopped by the reference's index.
KeynessList EmptyList(const OrderedCorpus& corpus, const ReferenceList& reference, const StopWords* stop,
                      std::vector<char>* stopped) {
  KeynessList list;
  for (size_t i = 0; i < corpus.size(); ++i) list.total += corpus[i].count;
  list.reference_total = reference.Total();
  stopped->assign(reference.size(), 0);
  if (stop != nullptr) {
    std::string escaped;
    for (const std::string& word : *stop) {
      escaped.clear();
      AppendTsvField(escaped, word, CodePage::Utf8());
      const size_t at = reference.IndexOf(escaped);
      if (at == ReferenceList::npos) continue;
      (*stopped)[at] = 1;
      list.reference_total -= reference.Words()[at].count;
    }
  }
  return list;
}

}  // namespace

KeynessList MakeKeynessList(const OrderedCorpus& corpus, const ReferenceList& reference, const CodePage& code_page,
                            const StopWords* stop) {
  std::vector<char> in_corpus;  // or a stop word: no row of the reference's own
  KeynessList list = EmptyList(corpus, reference, stop, &in_corpus);
  list.rows.reserve(corpus.size() + reference.size());
  for (size_t i = 0; i < corpus.size(); ++i) {
    corpus.Prefetch(i + OrderedCorpus::kPrefetchAhead);
    size_t at = 0;
    list.rows.push_back(ScoredRow(corpus[i], reference, list, code_page, &at));
    if (at != ReferenceList::npos) in_corpus[at] = 1;
  }
  // The reference's words that the corpus lacks come in with a count of 0.
  for (size_t i = 0; i < reference.size(); ++i) {
    if (in_corpus[i] != 0) continue;
    const ReferenceList::Entry& entry = reference.Words()[i];
    KeynessRow row;
    row.word = entry.word;
    row.reference_count = entry.count;
    row.score = ScoreKeyness(0, entry.count, list.total, list.reference_total);
    list.rows.push_back(std::move(row));
  }
  std::sort(list.rows.begin(), list.rows.end(), RowBefore);
  return list;
}

KeynessList TopOverUsedWords(const OrderedCorpus& corpus, const ReferenceList& reference, const CodePage& code_page,
                             size_t n, const StopWords* stop) {
  std::vector<char> stopped;
  KeynessList list = EmptyList(corpus, reference, stop, &stopped);
  if (n == 0) return list;
  // The best n so far as a heap whose top is the last of them: a word goes in only
  // before that one, so the rows held stay n however many words the corpus has.
  std::vector<KeynessRow>& best = list.rows;
  best.reserve(n + 1);
  for (size_t i = 0; i < corpus.size(); ++i) {
    corpus.Prefetch(i + OrderedCorpus::kPrefetchAhead);
    size_t at = 0;
    KeynessRow row = ScoredRow(corpus[i], reference, list, code_page, &at);
    if (row.score.use != KeyUse::kOver) continue;
    if (best.size() == n && !RowBefore(row, best.front())) continue;
    best.push_back(std::move(row));
    std::push_heap(best.begin(), best.end(), RowBefore);
    if (best.size() > n) {
      std::pop_heap(best.begin(), best.end(), RowBefore);
      best.pop_back();
    }
  }
  std::sort_heap(best.begin(), best.end(), RowBefore);
  return list;
}

}  // namespace keyw
