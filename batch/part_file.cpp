/*
 * Turns a Part into bytes and back: header lines closed by an empty one, then records of a type
 * byte, an 8-byte length and a payload, and last an end record with the record count and a hash.
 * EncodePart and WritePart share WriteRecords, which writes through a RecordWriter.
 * PartStreamCheck checks the framing of a part still arriving; PartReader needs it whole, checks
 * hash and records in its constructor, then gives views into the caller's bytes, which must
 * outlive it. DecodePart copies those views into a Part. The order of fields in WriteRecords must
 * match the constructor and the Read methods.
 */
#include "batch/part_file.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <nlohmann/json.hpp>

#include "platform/collation.h"
#include "platform/failure.h"

namespace keyw {

namespace {

constexpr std::string_view kMagic = "keyw-part ";
// Type byte, length and a payload of two numbers, 25 bytes in all. The size is fixed, so
// PartReader can find the end record by counting back from the last byte.
constexpr size_t kEndRecordBytes = 1 + 8 + 16;

// Lowest byte first whatever the machine's own order, as GetNumber expects: 258 becomes 02 01 and
// six zero bytes.
void PutNumber(std::string& out, uint64_t value) {
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  out.append(bytes, sizeof bytes);  // one append: a part holds several numbers for each word
}

// The length goes before the text, so a text may hold any bytes, line breaks and zeros included;
// "abc" takes 11 bytes and an empty text 8.
void PutText(std::string& out, std::string_view text) {
  PutNumber(out, text.size());
  out += text;
}

// Writes a part's records through write a piece at a time, hashing the bytes as they go,
// so that a part of any size is never held whole.
class RecordWriter {
 public:
  // Only a reference to write is kept, so the function must live as long as the writer.
  explicit RecordWriter(const std::function<void(std::string_view)>& write) : write_(write) {
    XXH3_64bits_reset(&hash_);
  }
  std::string& Out() { return out_; }
  // Starts a record; its fields follow (in Out()), then End.
  void Begin(char type) {
    out_ += type;
    // The length is not known yet: eight zero bytes hold its place, and End fills them in through
    // this offset. The buffer must therefore not be flushed between Begin and End.
    length_at_ = out_.size();
    PutNumber(out_, 0);
  }
  void End() {
    // The payload is what follows the length field. In an empty buffer a record of two empty texts
    // has its length at 1 and ends at 25, which gives 25 - 1 - 8 = 16.
    const uint64_t length = out_.size() - length_at_ - 8;
    for (int i = 0; i < 8; ++i) out_[length_at_ + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    ++records_;
    // Flushing only between records keeps length_at_ valid. A piece may thus be larger than
    // kPiece, by as much as the last record adds.
    if (out_.size() >= kPiece) Flush();
  }
  // Writes the end record and what is left.
  void Finish() {
    // The flush comes before the digest, so that the hash covers the header and all the records
    // but not the end record that carries it. PartReader hashes the same range.
    Flush();
    const uint64_t hash = XXH3_64bits_digest(&hash_);
    out_ += 'E';
    PutNumber(out_, 16);
    // The end record does not count itself, as End is not called for it; PartReader compares this
    // number with the records it walks.
    PutNumber(out_, records_);
    PutNumber(out_, hash);
    write_(out_);
    out_.clear();
  }

 private:
  static constexpr size_t kPiece = size_t{1} << 20;
  void Flush() {
    XXH3_64bits_update(&hash_, out_.data(), out_.size());
    write_(out_);
    out_.clear();
  }

  const std::function<void(std::string_view)>& write_;
  std::string out_;
  XXH3_state_t hash_;
  size_t length_at_ = 0;
  uint64_t records_ = 0;
};

uint64_t GetNumber(std::string_view bytes) {
  // The caller makes sure that 8 bytes are there. They are copied rather than read through a
  // pointer, since a number may start at any address in a part.
  uint64_t value;
  std::memcpy(&value, bytes.data(), sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
  return value;
}

// Reads the fields of one record's payload; any read past its end is damage.
class FieldReader {
 public:
  FieldReader(std::string_view payload, const std::string& damaged) : rest_(payload), damaged_(damaged) {}
  uint64_t Number() {
    if (rest_.size() < 8) throw Failure(damaged_);
    const uint64_t value = GetNumber(rest_);
    rest_.remove_prefix(8);
    return value;
  }
  std::string_view View() {
    const uint64_t size = Number();
    // The size is compared with what is left before anything is cut: substr would quietly give a
    // shorter text, and remove_prefix must not go past the end.
    if (size > rest_.size()) throw Failure(damaged_);
    const std::string_view text = rest_.substr(0, size);
    rest_.remove_prefix(size);
    return text;
  }
  std::string Text() { return std::string(View()); }
  long long Count() {
    const uint64_t value = Number();
    // A number with its top bit set would turn negative as a long long, so it counts as damage.
    if (value > static_cast<uint64_t>(INT64_MAX)) throw Failure(damaged_);
    return static_cast<long long>(value);
  }
  // Drops the payload unread, so that the Finish that Walk calls after each visit accepts a record
  // the visitor does not want.
  void Skip() { rest_ = {}; }
  void Finish() const {
    // Bytes left over mean that the record does not have the fields its type calls for.
    if (!rest_.empty()) throw Failure(damaged_);
  }

 private:
  std::string_view rest_;
  const std::string& damaged_;
};

// The next line of the header, without its line break; fails when there is none.
std::string_view HeaderLine(std::string_view& rest, const std::string& damaged) {
  const size_t end = rest.find('\n');
  // A last line without its line break counts as missing, not as a shorter line.
  if (end == std::string_view::npos) throw Failure(damaged);
  const std::string_view line = rest.substr(0, end);
  rest.remove_prefix(end + 1);
  return line;
}

std::string HeaderValue(std::string_view& rest, std::string_view key, const std::string& damaged) {
  std::string_view line = HeaderLine(rest, damaged);
  // The key must be followed by a space: "locale C" gives "C" for the key "locale", and "locale "
  // gives an empty value, but "locale" alone fails. The size is tested before the character after
  // the key is read.
  if (!line.starts_with(key) || line.size() == key.size() || line[key.size()] != ' ') throw Failure(damaged);
  line.remove_prefix(key.size() + 1);
  return std::string(line);
}

}  // namespace

namespace {

// The part's header and records through write; corpus_size words, the i-th of which
// word(i) gives; with visible words, the i-th word's postings, postings(i) = {word,
// bytes}, follow them; then phrase_count phrases, given as the words are by phrase(i).
template <class Word, class Postings, class Phrase>
void WriteRecords(const Part& part, size_t corpus_size, Word word, Postings postings, size_t phrase_count,
                  Phrase phrase, const std::function<void(std::string_view)>& write) {
  // The order of the records below is a rule of the format: PartReader wants 'S' first, 'M', 'N'
  // and 'Q' before any file, 'Q' before 'K', 'M' before the words and 'N' before the phrases.
  RecordWriter records(write);
  std::string& out = records.Out();
  // The header goes into the same buffer as the records, so it is hashed with them, but without
  // Begin and End it is not counted as a record.
  out += kMagic;
  out += std::to_string(kPartFormatVersion);
  // The values stand on lines of their own, so none of them may hold a line break; the empty line
  // ends the header.
  out += "\ncode-page " + part.code_page + "\nlocale " + part.locale + "\ncollation " + part.collation + "\n\n";
  records.Begin('S');
  PutText(out, part.folder);
  PutText(out, part.masks);
  records.End();
  if (part.visible_words) {
    records.Begin('M');
    PutText(out, "visible");
    PutNumber(out, static_cast<uint64_t>(part.corpus_words));
    records.End();
  }
  // Phrases need this record: PartReader refuses a 'G' record when no phrase length came before
  // it, so a part with phrases must have ngrams above 0.
  if (part.ngrams > 0) {
    records.Begin('N');
    PutNumber(out, static_cast<uint64_t>(part.ngrams));
    records.End();
  }
  if (part.kwic) {
    records.Begin('Q');
    PutText(out, *part.kwic);
    records.End();
  }
  for (const PartFile& file : part.files) {
    // The concordance goes in a record of its own just before its file's, and ReadFiles joins the
    // two again by that order. Files without places write none, and a part with places must have
    // kwic set, or PartReader refuses it.
    if (!file.concordance.empty()) {
      records.Begin('K');
      PutText(out, file.concordance);
      records.End();
    }
    records.Begin('F');
    PutText(out, file.path);
    PutText(out, file.report_line);
    PutText(out, file.frequent_words_added);
    PutText(out, file.json);
    PutText(out, file.tsv);
    PutNumber(out, static_cast<uint64_t>(file.word_count));
    PutNumber(out, static_cast<uint64_t>(file.distinct_words));
    records.End();
  }
  for (const PartMessage& message : part.messages) {
    // Whether a file was left out is told by the record's type alone: 'O' reads back as true, 'P'
    // as false.
    records.Begin(message.file_left_out ? 'O' : 'P');
    PutText(out, message.text);
    records.End();
  }
  for (size_t i = 0; i < corpus_size; ++i) {
    const CorpusWordView w = word(i);
    records.Begin('W');
    PutText(out, w.word);
    PutNumber(out, static_cast<uint64_t>(w.count));
    PutNumber(out, static_cast<uint64_t>(w.files));
    records.End();
  }
  if (part.visible_words) {
    // The postings follow all the words in a second pass over the same indexes, so the i-th 'D'
    // record belongs to the i-th 'W' record. DecodePart relies on this when it keeps the postings
    // without their words.
    for (size_t i = 0; i < corpus_size; ++i) {
      const auto [posted_word, posted] = postings(i);
      records.Begin('D');
      PutText(out, posted_word);
      PutText(out, posted);
      records.End();
    }
  }
  for (size_t i = 0; i < phrase_count; ++i) {
    const CorpusWordView p = phrase(i);
    records.Begin('G');
    PutText(out, p.word);
    PutNumber(out, static_cast<uint64_t>(p.count));
    PutNumber(out, static_cast<uint64_t>(p.files));
    records.End();
  }
  records.Finish();
}

}  // namespace

std::string EncodePart(const Part& part) {
  // The postings are looked up by the index of their word, so a shorter list would be read past
  // its end.
  if (part.visible_words && part.postings.size() != part.corpus.size()) {
    throw std::invalid_argument("a visible word without its postings");
  }
  std::string bytes;
  WriteRecords(
      part, part.corpus.size(),
      [&](size_t i) {
        return CorpusWordView{part.corpus[i].word, part.corpus[i].count, part.corpus[i].files};
      },
      [&](size_t i) { return std::pair<std::string_view, std::string_view>(part.corpus[i].word, part.postings[i]); },
      part.phrases.size(),
      [&](size_t i) {
        return CorpusWordView{part.phrases[i].word, part.phrases[i].count, part.phrases[i].files};
      },
      [&](std::string_view piece) { bytes += piece; });
  return bytes;
}

void WritePart(const Part& part, const OrderedCorpus& corpus, const std::function<void(std::string_view)>& write,
               const std::function<std::string(std::string_view word)>& postings, const OrderedCorpus* phrases) {
  // The words, postings and phrases come from the arguments here; part.corpus, part.postings and
  // part.phrases are not read. The postings function is called only for visible words, so it may
  // be empty otherwise.
  if (part.visible_words && !postings) throw std::invalid_argument("visible words without their postings");
  // Holds the text behind the view that the postings lambda returns. It is good until the next
  // call, and WriteRecords has copied it into its buffer by then.
  std::string posted;
  WriteRecords(
      part, corpus.size(),
      [&](size_t i) {
        corpus.Prefetch(i + OrderedCorpus::kPrefetchAhead);
        return corpus[i];
      },
      [&](size_t i) {
        const std::string_view word = corpus[i].word;
        posted = postings(word);
        return std::pair<std::string_view, std::string_view>(word, posted);
      },
      phrases != nullptr ? phrases->size() : 0,
      [&](size_t i) {
        // Without phrases the count given above is 0, so this lambda is not called and the null
        // pointer is not followed.
        phrases->Prefetch(i + OrderedCorpus::kPrefetchAhead);
        return (*phrases)[i];
      },
      write);
}

PartStreamCheck::PartStreamCheck(std::string_view name) : name_(name) {}

// Takes all the bytes received so far, from the part's first byte, at each call, since records_at_
// and next_record_ are offsets from there. It returns quietly when more bytes are needed and
// throws once they cannot become a part; hash and payloads are left to PartReader.
void PartStreamCheck::operator()(std::string_view bytes) {
  const std::string quoted = "\"" + name_ + "\"";
  const std::string damaged = "Part " + quoted + " is damaged or truncated";
  constexpr size_t kLongestHeader = size_t{64} << 10;
  // Zero means that the header is not complete yet; afterwards the offset is past the magic, so
  // the header is checked once.
  if (records_at_ == 0) {
    const size_t magic = std::min(bytes.size(), kMagic.size());
    // Compares only as much as has arrived: "key" passes for now, while "kex" fails at its third
    // byte.
    if (bytes.substr(0, magic) != kMagic.substr(0, magic)) throw Failure(quoted + " is not a keyw-batch part");
    if (bytes.size() <= kMagic.size()) return;
    const size_t version_end = bytes.find('\n', kMagic.size());
    if (version_end == std::string_view::npos) {
      // A version line that goes on for more than 20 bytes without a line break is given up,
      // rather than waiting for a break that may not come.
      if (bytes.size() > kMagic.size() + 20) throw Failure(damaged);
      return;
    }
    const std::string_view version = bytes.substr(kMagic.size(), version_end - kMagic.size());
    if (version != std::to_string(kPartFormatVersion)) {
      throw Failure("Part " + quoted + " has format version " + std::string(version.substr(0, 20)) +
                    "; this keyw-batch reads version " + std::to_string(kPartFormatVersion));
    }
    const size_t header_end = bytes.find("\n\n", version_end);
    if (header_end == std::string_view::npos) {
      if (bytes.size() > kLongestHeader) throw Failure(damaged);
      return;
    }
    records_at_ = header_end + 2;
    next_record_ = records_at_;
  }
  // next_record_ may lie past the bytes received, when a payload is still arriving; the loop then
  // does nothing until a later call brings more. Payloads are stepped over, not read.
  while (next_record_ < bytes.size()) {
    if (ended_) throw Failure(damaged);  // bytes after the end record
    const char type = bytes[next_record_];
    if (std::string_view("SFOPWEMDNQKG").find(type) == std::string_view::npos) throw Failure(damaged);
    if (next_record_ == records_at_ && type != 'S') throw Failure(damaged);
    // The type byte and the length take 9 bytes; with fewer, the same record is looked at again at
    // the next call.
    if (bytes.size() - next_record_ < 9) return;
    const uint64_t length = GetNumber(bytes.substr(next_record_ + 1));
    if (type == 'E') {
      if (length != 16) throw Failure(damaged);
      ended_ = true;
    }
    // Keeps the sum below from wrapping round to an earlier offset: with next_record_ at 100, a
    // length above UINT64_MAX - 109 is damage.
    if (length > UINT64_MAX - 9 - next_record_) throw Failure(damaged);
    next_record_ += 9 + length;
  }
}

PartReader::PartReader(std::string_view bytes, std::string_view name)
    : damaged_("Part \"" + std::string(name) + "\" is damaged or truncated"), bytes_(bytes) {
  const std::string quoted = "\"" + std::string(name) + "\"";
  if (!bytes.starts_with(kMagic)) throw Failure(quoted + " is not a keyw-batch part");
  std::string_view rest = bytes.substr(kMagic.size());
  const std::string_view version = HeaderLine(rest, damaged_);
  if (version != std::to_string(kPartFormatVersion)) {
    throw Failure("Part " + quoted + " has format version " + std::string(version.substr(0, 20)) +
                  "; this keyw-batch reads version " + std::to_string(kPartFormatVersion));
  }
  // Nothing past the version line is trusted before the hash holds.
  if (bytes.size() < kEndRecordBytes) throw Failure(damaged_);
  // The subtraction cannot wrap, since the size was just compared with the same constant.
  const size_t end_at = bytes.size() - kEndRecordBytes;
  const std::string_view end = bytes.substr(end_at);
  hash_ = XXH3_64bits(bytes.data(), end_at);
  // In the end record the type is at 0, the length at 1, the record count at 9 and the hash at 17.
  if (end[0] != 'E' || GetNumber(end.substr(1)) != 16 || GetNumber(end.substr(17)) != hash_) {
    throw Failure(damaged_);
  }
  const uint64_t record_count = GetNumber(end.substr(9));
  // The size was tested for the whole part, but rest begins after the version line. In a very
  // short part the last 25 bytes could reach back into that line, and remove_suffix would then cut
  // more than there is.
  if (rest.size() < kEndRecordBytes) throw Failure(damaged_);
  rest.remove_suffix(kEndRecordBytes);

  code_page_ = HeaderValue(rest, "code-page", damaged_);
  locale_ = HeaderValue(rest, "locale", damaged_);
  collation_ = HeaderValue(rest, "collation", damaged_);
  if (!HeaderLine(rest, damaged_).empty()) throw Failure(damaged_);
  records_ = rest;
  // Every record is checked now, so that the readings, later, meet no damage.
  const char* files_begin = nullptr;
  const char* files_end = nullptr;
  const char* words_begin = nullptr;
  const char* words_end = nullptr;
  const std::string bad_json = "Part \"" + std::string(name) + "\" holds a file whose JSON object is broken";
  uint64_t files = 0;
  long long most_files = 0;  // of any word or phrase
  const char* postings_begin = nullptr;
  const char* postings_end = nullptr;
  size_t postings = 0;
  const char* phrases_begin = nullptr;
  const char* phrases_end = nullptr;
  // A word's or a phrase's record: its text, count and files. What was counted was
  // counted at least once, in at least one file, at most once a file.
  auto check_totals = [&](FieldReader& fields) {
    fields.View();
    const long long count = fields.Count();
    const long long in_files = fields.Count();
    // A word counted 5 times in 3 files passes; one counted twice in 3 files does not.
    if (count < 1 || in_files < 1 || in_files > count) throw Failure(damaged_);
    most_files = std::max(most_files, in_files);
  };
  const uint64_t records = Walk(
      records_, [&](char type, FieldReader& fields, std::string_view record) {
        if (type == 'F' || type == 'K') {
          if (files_begin == nullptr) files_begin = record.data();
          files_end = record.data() + record.size();
        } else if (type == 'W') {
          if (words_begin == nullptr) words_begin = record.data();
          words_end = record.data() + record.size();
        } else if (type == 'D') {
          if (postings_begin == nullptr) postings_begin = record.data();
          postings_end = record.data() + record.size();
        } else if (type == 'G') {
          if (phrases_begin == nullptr) phrases_begin = record.data();
          phrases_end = record.data() + record.size();
        } else if (type == 'S' && record.data() != records_.data()) {
          throw Failure(damaged_);  // the source comes first and once
        }
        switch (type) {
          case 'S':
            folder_ = fields.Text();
            masks_ = fields.Text();
            break;
          case 'F': {
            // The path, the report line and the frequent words added: any text will do, so only
            // their lengths are checked.
            for (int i = 0; i < 3; ++i) fields.View();
            // What the merge copies into its JSON account must parse there.
            const std::string_view json = fields.View();
            const size_t opening = json.find_first_not_of(" \t\n\r");
            // Valid JSON is not enough, it must be an object: a text such as [1] parses but fails
            // on its first character, and an empty text fails too.
            if (opening == std::string_view::npos || json[opening] != '{' || !nlohmann::json::accept(json)) {
              throw Failure(bad_json);
            }
            fields.View();
            const long long words = fields.Count();
            if (fields.Count() > words) throw Failure(damaged_);  // more distinct words than words
            ++files;
            break;
          }
          case 'O':
          case 'P':
            messages_.push_back(PartMessage{type == 'O', fields.Text()});
            break;
          case 'W': {
            check_totals(fields);
            ++word_count_;
            break;
          }
          case 'M': {
            // The kind of words must be known before any file or word, and be told only once.
            if (visible_words_ || files_begin != nullptr || word_count_ > 0) {
              throw Failure(damaged_);
            }
            if (fields.View() != "visible") throw Failure(damaged_);
            visible_words_ = true;
            corpus_words_ = fields.Count();
            break;
          }
          case 'D':
            fields.View();
            // Only the length is checked here: 16 bytes pass, 12 do not.
            if (fields.View().size() % 8 != 0) throw Failure(damaged_);
            ++postings;
            break;
          case 'N': {
            const long long n = fields.Count();
            // Once, before the files, and from 1 to 1000, so the value also fits the int below and
            // a zero in ngrams_ can go on meaning that no length was given.
            if (ngrams_ != 0 || files_begin != nullptr || n < 1 || n > 1000) throw Failure(damaged_);
            ngrams_ = static_cast<int>(n);
            break;
          }
          case 'Q':
            if (kwic_ || files_begin != nullptr) throw Failure(damaged_);
            kwic_ = fields.Text();
            break;
          case 'K':
            if (!kwic_) throw Failure(damaged_);  // places follow their word
            fields.View();
            break;
          case 'G': {
            if (ngrams_ == 0) throw Failure(damaged_);  // phrases follow their length
            check_totals(fields);
            ++phrase_count_;
            break;
          }
          default:
            throw Failure(damaged_);
        }
      });
  if (records != record_count || records == 0 || records_[0] != 'S') throw Failure(damaged_);
  // This waits for the end of the walk, when all the files are counted: in a part of 3 files, a
  // word or phrase said to be in 4 is damage.
  if (static_cast<uint64_t>(most_files) > files) throw Failure(damaged_);  // in more files than the part has
  // The spans are views into the caller's bytes; a kind without records keeps its view as it was,
  // and its Read method walks that.
  if (files_begin != nullptr) file_records_ = std::string_view(files_begin, files_end - files_begin);
  if (words_begin != nullptr) word_records_ = std::string_view(words_begin, words_end - words_begin);
  if (postings_begin != nullptr) posting_records_ = std::string_view(postings_begin, postings_end - postings_begin);
  if (phrases_begin != nullptr) phrase_records_ = std::string_view(phrases_begin, phrases_end - phrases_begin);
  // Visible words come with their postings, one for each word; the design's words with none.
  if (postings != (visible_words_ ? word_count_ : 0)) throw Failure(damaged_);
}

// Calls visit(type, fields, record) for each record of records, a whole number of them;
// record spans the record from its type byte to its payload's end.
template <class Visit>
uint64_t PartReader::Walk(std::string_view records, Visit visit) const {
  std::string_view rest = records;
  uint64_t count = 0;
  while (!rest.empty()) {
    if (rest.size() < 9) throw Failure(damaged_);
    const char type = rest[0];
    const uint64_t length = GetNumber(rest.substr(1));
    // Compared by subtraction, as 9 + length could wrap for a huge length; the test above makes
    // sure that there are 9 bytes to subtract.
    if (length > rest.size() - 9) throw Failure(damaged_);
    const std::string_view record = rest.substr(0, 9 + length);
    FieldReader fields(record.substr(9), damaged_);
    rest.remove_prefix(9 + length);
    visit(type, fields, record);
    // The visitor must have read every field or called Skip by now, or the record counts as
    // damaged.
    fields.Finish();
    ++count;
  }
  return count;
}

void PartReader::ReadFiles(const std::function<void(const PartFileView&)>& on_file) const {
  // A 'K' record is kept until the next 'F' takes it and is cleared there, so that a file without
  // places does not get those of the file before it.
  std::string_view places;  // the 'K' record before the next file's
  Walk(file_records_, [&](char type, FieldReader& fields, std::string_view) {
    if (type == 'K') {
      places = fields.View();
    } else if (type == 'F') {
      PartFileView file;
      file.concordance = places;
      places = {};
      // The fields are read in the order WriteRecords put them; each call moves on to the next, so
      // these lines cannot be swapped. The views point into the part's bytes and stay good after
      // on_file returns.
      file.path = fields.View();
      file.report_line = fields.View();
      file.frequent_words_added = fields.View();
      file.json = fields.View();
      file.tsv = fields.View();
      file.word_count = fields.Count();
      file.distinct_words = fields.Count();
      on_file(file);
    } else {
      fields.Skip();
    }
  });
}

void PartReader::ReadWords(const std::function<void(const PartWordView&)>& on_word) const {
  ReadWordRecords(word_records_, 'W', on_word);
}

void PartReader::ReadPhrases(const std::function<void(const PartWordView&)>& on_phrase) const {
  ReadWordRecords(phrase_records_, 'G', on_phrase);
}

void PartReader::ReadWordRecords(std::string_view records, char kind,
                                 const std::function<void(const PartWordView&)>& on_word) const {
  Walk(records, [&](char type, FieldReader& fields, std::string_view) {
    // Words and phrases have the same fields, so one walk serves both and only the type byte
    // differs.
    if (type == kind) {
      PartWordView word;
      word.word = fields.View();
      word.count = fields.Count();
      word.files = fields.Count();
      on_word(word);
    } else {
      fields.Skip();
    }
  });
}

bool PartReader::Unchanged() const {
  const size_t end_at = bytes_.size() - kEndRecordBytes;
  // Hashes the part again, at the cost of reading all of it, and compares both the result and the
  // stored hash with the one the constructor accepted. It thus tells whether the bytes behind the
  // views changed since then.
  return XXH3_64bits(bytes_.data(), end_at) == hash_ && GetNumber(bytes_.substr(end_at + 17)) == hash_;
}

void PartReader::ReadPostings(const std::function<void(std::string_view, std::string_view)>& on_postings) const {
  Walk(posting_records_, [&](char type, FieldReader& fields, std::string_view) {
    if (type == 'D') {
      // The word is read in a statement of its own, because C++ does not fix the order in which a
      // call's arguments are evaluated; two View calls in one argument list could swap word and
      // postings.
      const std::string_view word = fields.View();
      on_postings(word, fields.View());
    } else {
      fields.Skip();
    }
  });
}

Part DecodePart(std::string_view bytes, std::string_view name) {
  // The constructor throws on damage before anything is copied, so no half-filled Part is
  // returned. All texts are copied below, and the Part may outlive bytes.
  const PartReader reader(bytes, name);
  Part part;
  part.code_page = reader.CodePageName();
  part.locale = reader.Locale();
  part.collation = reader.Collation();
  part.folder = reader.Folder();
  part.masks = reader.Masks();
  part.messages = reader.Messages();
  reader.ReadFiles([&](const PartFileView& file) {
    part.files.push_back(PartFile{std::string(file.path), std::string(file.report_line),
                                  std::string(file.frequent_words_added), std::string(file.json),
                                  std::string(file.tsv), file.word_count, file.distinct_words,
                                  std::string(file.concordance)});
  });
  reader.ReadWords([&](const PartWordView& word) {
    part.corpus.push_back(CorpusWord{std::string(word.word), word.count, word.files});
  });
  part.visible_words = reader.VisibleWords();
  part.corpus_words = reader.CorpusWords();
  // The word is dropped, as the postings stand in the order of part.corpus; EncodePart pairs them
  // again by index.
  reader.ReadPostings([&](std::string_view, std::string_view bytes) { part.postings.emplace_back(bytes); });
  part.ngrams = reader.Ngrams();
  part.kwic = reader.Kwic();
  reader.ReadPhrases([&](const PartWordView& phrase) {
    part.phrases.push_back(CorpusWord{std::string(phrase.word), phrase.count, phrase.files});
  });
  return part;
}

}  // namespace keyw
