/*
 * Compares the words of a corpus with those of a reference list and scores how far their
 * frequencies differ. ReferenceList parses and checks the whole reference before anything is
 * scored, and keeps its words in escaped form, so corpus words are escaped before they are looked
 * up. Both list makers first fix the two totals in EmptyList, since every score depends on them,
 * then score word by word through ScoredRow and order the rows by RowBefore. MakeKeynessList keeps
 * all words of both sides, while TopOverUsedWords holds only the best n over-used ones. KeynessTsv
 * writes a finished list as text.
 */
#include "batch/keyness.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "batch/messages.h"
#include "batch/tsv_text.h"
#include "platform/code_page.h"
#include "platform/failure.h"
#include "platform/file_reading.h"

namespace keyw {

namespace {

// The Log Ratio's stand-in for a count of 0.
constexpr double kZeroCount = 0.5;

// count ln(count / expected), 0 for a count of 0.
double LikelihoodTerm(double count, double expected) { return count == 0 ? 0 : count * std::log(count / expected); }

// 3 occurrences among 1,500,000 words give 2.0; an empty side gives 0 rather than a division by
// zero.
double PerMillion(long long count, long long total) {
  return total == 0 ? 0 : static_cast<double>(count) * 1e6 / static_cast<double>(total);
}

std::string_view UseName(KeyUse use) {
  switch (use) {
    case KeyUse::kOver: return "over";
    case KeyUse::kUnder: return "under";
    case KeyUse::kEqual: break;
  }
  return "equal";
}

}  // namespace

// a and b are the word's counts in the corpus and the reference, c and d the totals of the two.
// For 10 and 5 in 1000 words each, both expected counts are 7.5, g2 is about 1.70 and log_ratio is
// 1, that is, twice as frequent in the corpus.
KeynessScore ScoreKeyness(long long a, long long b, long long c, long long d) {
  KeynessScore score;
  // With either side empty there is no frequency to compare, and the score stays as it was
  // constructed.
  if (c <= 0 || d <= 0) return score;
  const double fa = static_cast<double>(a), fb = static_cast<double>(b);
  const double fc = static_cast<double>(c), fd = static_cast<double>(d);
  // Compared as whole numbers, so that equal relative frequencies are told exactly.
  const __int128 left = static_cast<__int128>(a) * d, right = static_cast<__int128>(b) * c;
  // a/c against b/d is decided by cross-multiplying; two 64-bit factors always fit the 128-bit
  // product.
  score.use = left > right ? KeyUse::kOver : left < right ? KeyUse::kUnder : KeyUse::kEqual;
  // Two counts of 0 also end here, so the expected counts below are above 0 and the logarithms are
  // defined.
  if (score.use == KeyUse::kEqual) return score;
  const double e1 = fc * (fa + fb) / (fc + fd);
  const double e2 = fd * (fa + fb) / (fc + fd);
  // For nearly equal frequencies rounding can bring the sum slightly below 0, which max cuts off.
  score.g2 = std::max(0.0, 2 * (LikelihoodTerm(fa, e1) + LikelihoodTerm(fb, e2)));
  // Only a zero count is replaced: 10 against 0 in equal totals gives log2(10 / 0.5), about 4.32,
  // where a true 0 would give infinity.
  score.log_ratio = std::log2(((a == 0 ? kZeroCount : fa) / fc) / ((b == 0 ? kZeroCount : fb) / fd));
  return score;
}

// Any line that does not fit ends the construction with a Failure naming it, so a list that exists
// has passed every check. A list with a heading and no words is accepted and has a total of 0.
ReferenceList::ReferenceList(std::string_view bytes, std::string_view name) {
  auto refuse = [&](size_t line, const std::string& what) {
    throw Failure("Reference list " + Quoted(name) + " line " + std::to_string(line) + ": " + what);
  };
  size_t line_number = 0;
  size_t fields = 3;  // a list of visible words has two more, which the comparison needs not
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    // The last line may lack its newline. One that has it does not start a further, empty line,
    // because at then equals the size.
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(at, end - at);
    at = end + 1;
    ++line_number;
    // A list saved by a spreadsheet may end its lines with CR LF; a CR of a word is escaped.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line_number == 1) {
      if (line == "word\tcount\tfiles\tper_million\tdispersion") {
        fields = 5;
      } else if (line != "word\tcount\tfiles") {
        throw Failure("Reference list " + Quoted(name) +
                      " is no word list: its first line is not \"word<TAB>count<TAB>files\" (as --corpus writes it)");
      }
      continue;
    }
    // Each search runs only if the one before found a tab, as npos + 1 would wrap to 0 and search
    // from the start again. In "the<TAB>12<TAB>3" the tabs are at 3 and 6, so the count is the 2
    // characters from 4 and the files field is the rest from 7.
    const size_t tab1 = line.find('\t');
    const size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
    const size_t tab3 = tab2 == std::string_view::npos ? tab2 : line.find('\t', tab2 + 1);
    const size_t tab4 = tab3 == std::string_view::npos ? tab3 : line.find('\t', tab3 + 1);
    // The number of tabs must be exact: two for three fields, four for five. The last two of five
    // fields are not parsed.
    const bool whole = fields == 3 ? tab2 != std::string_view::npos && tab3 == std::string_view::npos
                                   : tab4 != std::string_view::npos && line.find('\t', tab4 + 1) == std::string_view::npos;
    if (!whole) refuse(line_number, fields == 3 ? "not three fields separated by tabs" : "not five fields separated by tabs");
    const std::string_view word = line.substr(0, tab1);
    const std::string_view count_text = line.substr(tab1 + 1, tab2 - tab1 - 1);
    const std::string_view files_text = line.substr(tab2 + 1, tab3 == std::string_view::npos ? std::string_view::npos : tab3 - tab2 - 1);
    if (word.empty()) refuse(line_number, "empty word");
    // The loop header does not advance i: an escape moves it by 2, and U8_NEXT moves it past one
    // character, setting cp below 0 for malformed bytes.
    for (size_t i = 0; i < word.size();) {
      if (word[i] == '\\') {
        if (i + 1 >= word.size() || std::string_view("\\tnr").find(word[i + 1]) == std::string_view::npos) {
          refuse(line_number, "a backslash that is not one of \\\\, \\t, \\n, \\r");
        }
        i += 2;
        continue;
      }
      UChar32 cp = 0;
      U8_NEXT(word.data(), i, word.size(), cp);
      if (cp < 0) refuse(line_number, "the word is not UTF-8");
    }
    auto number = [&](std::string_view text, std::string_view what) {
      long long value = -1;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
      // from_chars stops at the first character it cannot use, so end must be the end of the text:
      // "12x" is refused here, "-3" by its sign, and a number too large through error.
      if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) {
        refuse(line_number, std::string(what) + " is not a whole number from 0 on");
      }
      return value;
    };
    const long long count = number(count_text, "the count");
    // Called only for its check; the number of files is not kept.
    number(files_text, "the number of files");
    // Tested before adding, because signed overflow is undefined; count is not negative here, so
    // the subtraction cannot overflow.
    if (total_ > INT64_MAX - count) refuse(line_number, "the counts add up to more than a number holds");
    total_ += count;
    words_.push_back(Entry{std::string(word), count});
  }
  if (line_number == 0) throw Failure("Reference list " + Quoted(name) + " is empty");
  index_.reserve(words_.size());
  for (size_t i = 0; i < words_.size(); ++i) {
    // Every line after the heading has added exactly one entry, so entry i stands on line i + 2. A
    // failed emplace leaves the earlier entry in place, and its index gives the line of the first
    // occurrence.
    if (!index_.emplace(words_[i].word, i).second) {
      const size_t first = index_[words_[i].word];
      throw Failure("Reference list " + Quoted(name) + " line " + std::to_string(i + 2) + ": the word of line " +
                    std::to_string(first + 2) + " again");
    }
  }
}

std::shared_ptr<const ReferenceList> ReferenceList::Load(const std::string& path) {
  // The file is open only during this call, which suffices because the constructor copies each
  // word out of its bytes.
  const ReadOnlyFile file(path);
  return std::make_shared<const ReferenceList>(file.Bytes(), path);
}

// The word must be escaped as in the list file; a raw word holding a tab or backslash would not be
// found.
size_t ReferenceList::IndexOf(std::string_view escaped_word) const {
  const auto found = index_.find(escaped_word);
  return found == index_.end() ? npos : found->second;
}

namespace {

// The order of the keyness list: see MakeKeynessList.
bool RowBefore(const KeynessRow& x, const KeynessRow& y) {
  // Rows that tie on all figures are ordered by the word's bytes, so the unstable std::sort still
  // gives one result as long as no two rows share a word.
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
  // The totals in list must be final by now, or rows scored earlier and later would not be
  // comparable.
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
      // Stop words are read as UTF-8 here, whatever code page the corpus words are in.
      AppendTsvField(escaped, word, CodePage::Utf8());
      const size_t at = reference.IndexOf(escaped);
      if (at == ReferenceList::npos) continue;
      (*stopped)[at] = 1;
      // With a reference total of 1000 and a stop word counted 60 times there, the remaining words
      // are measured against 940. Each stop word has to come up once, as a repeat would be
      // subtracted again.
      list.reference_total -= reference.Words()[at].count;
    }
  }
  return list;
}

}  // namespace

KeynessList MakeKeynessList(const OrderedCorpus& corpus, const ReferenceList& reference, const CodePage& code_page,
                            const StopWords* stop) {
  std::vector<char> in_corpus;  // or a stop word: no row of the reference's own
  // EmptyList marks the stop words in the same flags that the loop below sets for words found in
  // the corpus, so the second loop passes over both.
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
    // The reference's word is already escaped, so it is taken as it stands.
    row.word = entry.word;
    row.reference_count = entry.count;
    // A reference count of 5 with totals of 1000 each gives an expected 2.5, a g2 of about 6.93
    // and a log_ratio of about -3.32, marked as under-used.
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
  // The totals are filled in even so. Going on would call front() on an empty heap.
  if (n == 0) return list;
  // The best n so far as a heap whose top is the last of them: a word goes in only
  // before that one, so the rows held stay n however many words the corpus has.
  std::vector<KeynessRow>& best = list.rows;
  // One place more than n, because a new row is pushed before the last one is dropped.
  best.reserve(n + 1);
  for (size_t i = 0; i < corpus.size(); ++i) {
    corpus.Prefetch(i + OrderedCorpus::kPrefetchAhead);
    size_t at = 0;
    KeynessRow row = ScoredRow(corpus[i], reference, list, code_page, &at);
    if (row.score.use != KeyUse::kOver) continue;
    // With n = 2 and g2 values 5, 9, 7, the heap holds 5 and 9 with 5 on top; 7 comes before 5, so
    // it goes in and 5 is popped, leaving 9 and 7.
    if (best.size() == n && !RowBefore(row, best.front())) continue;
    best.push_back(std::move(row));
    std::push_heap(best.begin(), best.end(), RowBefore);
    if (best.size() > n) {
      std::pop_heap(best.begin(), best.end(), RowBefore);
      best.pop_back();
    }
  }
  // Sorting by the comparator that built the heap puts the highest-ranked row first.
  std::sort_heap(best.begin(), best.end(), RowBefore);
  return list;
}

std::string KeynessTsv(const KeynessList& list) {
  std::string out = "word\tcount\tper_million\treference_count\treference_per_million\tlog_likelihood\tlog_ratio\tuse\n";
  out.reserve(list.rows.size() * 64 + out.size());
  for (const KeynessRow& row : list.rows) {
    // Already escaped when the row was made; escaping it again would double its backslashes.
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
  // The closing line holds the totals under an empty word: each total is 1,000,000 per million of
  // itself, or 0 for an empty side, and the three score columns stay blank so that the line still
  // has eight fields.
  out += '\t' + std::to_string(list.total) + '\t' + FixedNumber(list.total == 0 ? 0 : 1e6, 2) + '\t' +
         std::to_string(list.reference_total) + '\t' + FixedNumber(list.reference_total == 0 ? 0 : 1e6, 2) +
         "\t\t\t\n";
  return out;
}

}  // namespace keyw
