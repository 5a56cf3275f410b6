// Reads a part (shards/part_format.h) in place, for a merge that streams it, and checks a
// part that comes as a stream before it is read whole.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "corpus/corpus_counter.h"
#include "corpus/page_record.h"
#include "shards/part_format.h"
#include "sources/page_source.h"

namespace keyw {

// The constructor checks all of the part and keeps its head and messages; ReadPages and
// ReadWords then give its pages and its corpus words in order as views into bytes, which
// must outlive the reader. The readings may run at the same time on several threads:
// they only read. The constructor throws Failure when the bytes are no part ("<name> is
// not a keyw-batch part"), a part of another format version, or a truncated or damaged
// part; name is how messages name it.
class PartReader {
 public:
  PartReader(std::string_view bytes, std::string_view name);

  const PartHead& Head() const { return head_; }
  const std::vector<PassedOver>& Messages() const { return messages_; }
  const NotPageTally& NotPages() const { return not_pages_; }
  size_t WordCount() const { return word_count_; }
  size_t PhraseCount() const { return phrase_count_; }

  void ReadPages(const std::function<void(const PageRecordView&)>& on_page) const;
  void ReadWords(const std::function<void(const CorpusWordView&)>& on_word) const;
  void ReadPhrases(const std::function<void(const CorpusWordView&)>& on_phrase) const;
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
                       const std::function<void(const CorpusWordView&)>& on_word) const;

  std::string damaged_;
  std::string_view bytes_;
  uint64_t hash_ = 0;  // of bytes_ less the end record, as checked
  std::string_view records_;
  // The stretches of records_ from the first file record to the end of the last, and
  // the same for the words, so that each reading skips what lies before and after.
  std::string_view file_records_, word_records_, posting_records_, phrase_records_;
  PartHead head_;
  std::vector<PassedOver> messages_;
  NotPageTally not_pages_;
  size_t word_count_ = 0;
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

}  // namespace keyw
