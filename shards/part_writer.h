// Writes a part (shards/part_format.h) a piece at a time, hashing the bytes as they go, so
// that a part of any size is never held whole: its head, its pages, the input passed
// over, then its words, their postings and its phrases, each in the order a merge reads
// them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "corpus/corpus_counter.h"
#include "corpus/page_record.h"
#include "shards/part_format.h"
#include "sources/page_source.h"

namespace keyw {

// Appends the records of one page to out (its places, when it has any, then its file
// record) and returns how many they are: for a writer of a part whose head comes later
// (PartWriter::AddRecords).
uint64_t EncodePageRecords(std::string& out, const PageRecordView& page);

// The head of a page's places record whose lines, size bytes, are to follow: for lines
// that come from a file, a piece at a time.
inline void PutPlacesHead(std::string& out, uint64_t size) {
  out += part_record::kPlaces;
  PutFixed64(out, 8 + size);
  PutFixed64(out, size);
}

class PartWriter {
 public:
  // write takes each piece of the part's bytes, in order; it outlives the writer.
  explicit PartWriter(const std::function<void(std::string_view)>& write);
  PartWriter(const PartWriter&) = delete;
  PartWriter& operator=(const PartWriter&) = delete;

  // The header and the records of the source, the visible words' total, the phrases'
  // length and the concordance's word: first, once.
  void Begin(const PartHead& head);
  void AddPage(const PageRecordView& page);
  // count records encoded already (EncodePageRecords).
  void AddRecords(std::string_view records, uint64_t count);
  void AddPassedOver(const PassedOver& message);
  // The archive records passed over as no pages, by kind; once, after the messages.
  void AddNotPages(const NotPageTally& not_pages);
  void AddWord(const CorpusWordView& word);
  // The postings of a visible word (VisibleCorpus::PostingsBytes), after every word.
  void AddPostings(std::string_view word, std::string_view postings);
  void AddPhrase(const CorpusWordView& phrase);
  // Writes the end record and what is left.
  void Finish();

 private:
  static constexpr size_t kPiece = size_t{1} << 20;
  size_t Begin(char type) { return BeginRecord(out_, type); }
  void End(size_t length_at);
  // A word's or a phrase's record: its text, count and files.
  void AddTotals(char type, const CorpusWordView& word);
  void Flush();

  const std::function<void(std::string_view)>& write_;
  std::string out_;
  XXH3_state_t hash_;
  uint64_t records_ = 0;
};

}  // namespace keyw
