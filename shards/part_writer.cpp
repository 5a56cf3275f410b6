/*
 * Turns a run's head, pages, messages, words and phrases into the record stream that PartReader
 * checks. Records gather in one buffer, which goes to the hash and then to the write callback once
 * it reaches 1 MiB. Begin comes first and Finish last. The order of calls between them shapes the
 * part, and nothing here checks it: PartReader refuses, for example, a word after the first
 * postings.
 */
#include "shards/part_writer.h"

namespace keyw {

namespace {

// A negative count would wrap to a value above INT64_MAX, which the reader refuses as damage.
void PutCount(std::string& out, long long count) { PutFixed64(out, static_cast<uint64_t>(count)); }

}  // namespace

uint64_t EncodePageRecords(std::string& out, const PageRecordView& page) {
  uint64_t records = 0;
  if (page.concordance_file != nullptr) {
    // The size goes out before the lines, so the pieces must add up to exactly Size() bytes.
    PutPlacesHead(out, page.concordance_file->Size());
    page.concordance_file->ForEachPiece([&](std::string_view piece) { out += piece; });
    ++records;
  } else if (!page.concordance.empty()) {
    const size_t length_at = BeginRecord(out, part_record::kPlaces);
    PutText(out, page.concordance);
    EndRecord(out, length_at);
    ++records;
  }
  const size_t length_at = BeginRecord(out, part_record::kFile);
  PutText(out, page.path);
  PutText(out, page.report_line);
  PutText(out, page.frequent_words_added);
  PutText(out, page.json);
  PutText(out, page.tsv);
  PutCount(out, page.word_count);
  PutCount(out, page.distinct_words);
  EndRecord(out, length_at);
  return records + 1;
}

PartWriter::PartWriter(const std::function<void(std::string_view)>& write) : write_(write) {
  XXH3_64bits_reset(&hash_);
}

void PartWriter::End(size_t length_at) {
  EndRecord(out_, length_at);
  ++records_;
  // Flushing waits until a record is closed, because length_at is an offset into out_ and clearing
  // the buffer earlier would make it meaningless.
  if (out_.size() >= kPiece) Flush();
}

void PartWriter::Flush() {
  XXH3_64bits_update(&hash_, out_.data(), out_.size());
  write_(out_);
  out_.clear();
}

void PartWriter::Begin(const PartHead& head) {
  out_ += kPartMagic;
  out_ += std::to_string(kPartFormatVersion);
  out_ += "\ncode-page " + head.code_page + "\nlocale " + head.locale + "\ncollation " + head.collation +
          "\nencoding " + head.encoding + "\n\n";
  size_t at = Begin(part_record::kSource);
  PutText(out_, head.folder);
  PutText(out_, head.masks);
  End(at);
  if (head.visible_words) {
    // This record and the next two must precede every page, or the reader refuses the part.
    at = Begin(part_record::kVisibleWords);
    PutText(out_, head.main_text ? kMainTextWordsMark : kVisibleWordsMark);
    PutCount(out_, head.corpus_words);
    End(at);
  }
  if (head.ngrams > 0) {
    at = Begin(part_record::kNgrams);
    PutCount(out_, head.ngrams);
    End(at);
  }
  if (head.kwic) {
    at = Begin(part_record::kKwic);
    PutText(out_, *head.kwic);
    End(at);
  }
}

void PartWriter::AddPage(const PageRecordView& page) {
  records_ += EncodePageRecords(out_, page);
  if (out_.size() >= kPiece) Flush();
}

void PartWriter::AddRecords(std::string_view records, uint64_t count) {
  // Buffered bytes go first, so that output and hash keep the same order; the records then pass
  // through uncopied.
  Flush();
  XXH3_64bits_update(&hash_, records.data(), records.size());
  write_(records);
  records_ += count;
}

void PartWriter::AddPassedOver(const PassedOver& message) {
  const size_t at = Begin(message.file_left_out ? part_record::kLeftOut : part_record::kPassed);
  PutText(out_, message.text);
  End(at);
}

void PartWriter::AddNotPages(const NotPageTally& not_pages) {
  // The reader refuses a tally that adds up to zero, so call this only when something was counted.
  const size_t at = Begin(part_record::kNotPages);
  for (const long long count : not_pages.counts) PutCount(out_, count);
  End(at);
}

void PartWriter::AddTotals(char type, const CorpusWordView& word) {
  const size_t at = Begin(type);
  PutText(out_, word.word);
  PutCount(out_, word.count);
  PutCount(out_, word.files);
  End(at);
}

void PartWriter::AddWord(const CorpusWordView& word) { AddTotals(part_record::kWord, word); }

void PartWriter::AddPostings(std::string_view word, std::string_view postings) {
  const size_t at = Begin(part_record::kPostings);
  PutText(out_, word);
  // Eight bytes for each file with the word: 3 files make 24 bytes.
  PutText(out_, postings);
  End(at);
}

void PartWriter::AddPhrase(const CorpusWordView& phrase) { AddTotals(part_record::kPhrase, phrase); }

void PartWriter::Finish() {
  Flush();
  // The digest is taken before the end record, which the reader leaves out of both its hash and
  // its record count.
  const uint64_t hash = XXH3_64bits_digest(&hash_);
  out_ += part_record::kEnd;
  PutFixed64(out_, 16);
  PutFixed64(out_, records_);
  PutFixed64(out_, hash);
  write_(out_);
  out_.clear();
}

}  // namespace keyw
