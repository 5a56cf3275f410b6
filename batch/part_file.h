// A partial result of keyw-batch (--part): everything that one run over a share of the
// files holds for its outputs, so that `keyw-batch merge` can put shares analysed on
// different machines back together into the outputs of one run over all the files.
//
// The file, format version 3 (version 2 held a sort key with each word and phrase,
// which a merge orders anew in any case):
//
//   keyw-part 3\n
//   code-page <the code page's name>\n
//   locale <the collation locale>\n
//   collation <the collator's keys version (Collator::KeysVersion)>\n
//   \n
//   records...
//
// Each record is a type byte, the payload's length as 8 bytes little-endian, then the
// payload. A payload is a fixed sequence of fields: a text is its length as 8 bytes
// little-endian and its bytes; a number is 8 bytes little-endian (two's complement).
//
//   'S' source:   folder, masks                      (first record, exactly once)
//   'F' file:     path, report line, frequent words it added, JSON object, keyword
//                 rows (TSV), words counted, distinct words
//   'O' left out: message (a file --keep-going left out of every output)
//   'P' passed:   message (other input passed over: a folder, a page gone)
//   'M' words:    "visible", then the words of every file (with --words visible only;
//                 right after the source: a part without it holds the design's words)
//   'W' word:     word, count in all files, files it occurs in (by count descending,
//                 then by the word's bytes)
//   'D' postings: word, then for each file it occurs in its count there and the file's
//                 words, 4 bytes each, little-endian (--words visible: one for each
//                 word, after the words)
//   'N' n-grams:  the number of words of each phrase (a part made with --ngrams; once,
//                 before the files)
//   'Q' kwic:     the concordance's word (a part made with --kwic; once, before the files)
//   'K' places:   the concordance lines of the file whose record follows
//   'G' phrase:   as a word record, for a phrase of the 'N' record's length (in the
//                 words' order, after the words and their postings)
//   'E' end:      the number of records before it, then the XXH3-64 hash of every byte
//                 of the file before this record; it is the file's last 25 bytes
//
// Files and messages keep the run's order. A truncated or damaged file fails the hash
// or the end record; no part is read unless both hold. The hash guards against damage,
// not against deliberate edits: a part edited and hashed anew is read, so its fields are
// checked as well (counts in range, a word's files at most its count and the part's
// files, each file's JSON object well formed), and totals are added with overflow
// checks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/corpus.h"

namespace keyw {

inline constexpr int kPartFormatVersion = 3;

struct PartFile {
  std::string path;
  std::string report_line;
  std::string frequent_words_added;
  std::string json;  // the file's object in the JSON account
  std::string tsv;   // the file's keyword rows
  long long word_count = 0;
  long long distinct_words = 0;
  std::string concordance;  // the file's concordance lines (a part made with --kwic)
  bool operator==(const PartFile&) const = default;
};

// A message about input passed over, in the order the run named it.
struct PartMessage {
  bool file_left_out = false;  // true: --keep-going left the file out of every output
  std::string text;
  bool operator==(const PartMessage&) const = default;
};

struct Part {
  std::string code_page;  // CodePage::Name()
  std::string locale;     // the collation locale
  std::string collation;  // Collator::KeysVersion() of the run's collation
  std::string folder;     // as given to the run that made the part
  std::string masks;
  std::vector<PartFile> files;
  std::vector<PartMessage> messages;
  std::vector<CorpusWord> corpus;  // by count, then bytes: a merge orders them itself
  // --words visible: the corpus holds the visible words (UTF-8), with the words of all
  // files, and each word's postings (VisibleCorpus::PostingsBytes) in corpus order.
  bool visible_words = false;
  long long corpus_words = 0;
  std::vector<std::string> postings;
  int ngrams = 0;  // words a phrase; 0: made without --ngrams, no phrases
  std::vector<CorpusWord> phrases;        // as the corpus
  std::optional<std::string> kwic;        // the concordance's word (a part made with --kwic)
  bool operator==(const Part&) const = default;
};

std::string EncodePart(const Part& part);
// The same bytes handed to write a piece at a time, with the words of corpus in place of
// part.corpus: a part is never held whole. With part.visible_words, postings(word) gives
// each word's postings (VisibleCorpus::PostingsBytes) as they are written. With
// part.ngrams, the phrases (or none, when null) stand in for part.phrases the same way.
void WritePart(const Part& part, const OrderedCorpus& corpus, const std::function<void(std::string_view)>& write,
               const std::function<std::string(std::string_view word)>& postings = {},
               const OrderedCorpus* phrases = nullptr);

// A file's record and a corpus word's, as views into a part's bytes.
struct PartFileView {
  std::string_view path, report_line, frequent_words_added, json, tsv;
  long long word_count = 0;
  long long distinct_words = 0;
  std::string_view concordance;
};
struct PartWordView {
  std::string_view word;
  long long count = 0;
  long long files = 0;
};

// A part read in place, for a merge that streams it: the constructor checks all of it
// (as DecodePart) and keeps its header, source and messages; ReadFiles and ReadWords then
// give its files and its corpus words in order as views into bytes, which must outlive
// the reader. The two may run at the same time on two threads: they only read.
class PartReader {
 public:
  PartReader(std::string_view bytes, std::string_view name);

  const std::string& CodePageName() const { return code_page_; }
  const std::string& Locale() const { return locale_; }
  const std::string& Collation() const { return collation_; }
  const std::string& Folder() const { return folder_; }
  const std::string& Masks() const { return masks_; }
  const std::vector<PartMessage>& Messages() const { return messages_; }
  size_t WordCount() const { return word_count_; }
  // Made with --words visible, and then the words of all its files.
  bool VisibleWords() const { return visible_words_; }
  long long CorpusWords() const { return corpus_words_; }
  // The words of each phrase the part holds; 0 when it was made without --ngrams.
  int Ngrams() const { return ngrams_; }
  // The concordance's word; nullopt when the part was made without --kwic.
  const std::optional<std::string>& Kwic() const { return kwic_; }
  size_t PhraseCount() const { return phrase_count_; }

  void ReadFiles(const std::function<void(const PartFileView&)>& on_file) const;
  void ReadWords(const std::function<void(const PartWordView&)>& on_word) const;
  void ReadPhrases(const std::function<void(const PartWordView&)>& on_phrase) const;
  // The postings of every word, in order: on_postings(word, bytes).
  void ReadPostings(const std::function<void(std::string_view, std::string_view)>& on_postings) const;
  // The message for postings that are not whole.
  const std::string& DamagedMessage() const { return damaged_; }

  // Whether the bytes are still those the constructor checked: hashed once more and
  // compared, so that a part another program rewrote while it was merged (even to the
  // same size) is told apart. Call once every reading is done.
  bool Unchanged() const;

 private:
  template <class Visit>
  uint64_t Walk(std::string_view records, Visit visit) const;
  void ReadWordRecords(std::string_view records, char kind,
                       const std::function<void(const PartWordView&)>& on_word) const;

  std::string damaged_;
  std::string_view bytes_;
  uint64_t hash_ = 0;  // of bytes_ less the end record, as checked
  std::string_view records_;
  // The stretches of records_ from the first file record to the end of the last, and
  // the same for the words, so that each reading skips what lies before and after.
  std::string_view file_records_, word_records_, posting_records_, phrase_records_;
  std::string code_page_, locale_, collation_, folder_, masks_;
  std::vector<PartMessage> messages_;
  size_t word_count_ = 0;
  bool visible_words_ = false;
  long long corpus_words_ = 0;
  int ngrams_ = 0;
  std::optional<std::string> kwic_;
  size_t phrase_count_ = 0;
};

// Checks the bytes of a part as a stream (a pipe, a device) gives them, so that a stream
// that is no part, such as /dev/zero, is refused at its first bytes instead of being read
// to its end: the header as it comes, then each record's type and length, and nothing
// after the end record. Throws Failure as PartReader does; PartReader checks it whole.
class PartStreamCheck {
 public:
  explicit PartStreamCheck(std::string_view name);
  void operator()(std::string_view bytes);  // every byte read so far

 private:
  std::string name_;
  size_t records_at_ = 0;   // where the records begin; 0 while the header is incomplete
  uint64_t next_record_ = 0;  // where the next record begins
  bool ended_ = false;      // the end record is in
};

// Reads a part's bytes; name is how messages name it. Throws Failure when the bytes are
// no part ("<name> is not a keyw-batch part"), a part of another format version, or a
// truncated or damaged part.
Part DecodePart(std::string_view bytes, std::string_view name);

}  // namespace keyw
