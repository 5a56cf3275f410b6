#include "batch/part_file.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "platform/failure.h"

namespace keyw {

namespace {

constexpr std::string_view kMagic = "keyw-part ";
constexpr size_t kEndRecordBytes = 1 + 8 + 16;

void PutNumber(std::string& out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void PutText(std::string& out, std::string_view text) {
  PutNumber(out, text.size());
  out += text;
}

class RecordWriter {
 public:
  explicit RecordWriter(std::string& out) : out_(out) {}
  // Starts a record; its fields follow, then End.
  void Begin(char type) {
    out_ += type;
    length_at_ = out_.size();
    PutNumber(out_, 0);
  }
  void End() {
    const uint64_t length = out_.size() - length_at_ - 8;
    for (int i = 0; i < 8; ++i) out_[length_at_ + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    ++records_;
  }
  uint64_t Records() const { return records_; }

 private:
  std::string& out_;
  size_t length_at_ = 0;
  uint64_t records_ = 0;
};

uint64_t GetNumber(std::string_view bytes) {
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
    if (size > rest_.size()) throw Failure(damaged_);
    const std::string_view text = rest_.substr(0, size);
    rest_.remove_prefix(size);
    return text;
  }
  std::string Text() { return std::string(View()); }
  long long Count() {
    const uint64_t value = Number();
    if (value > static_cast<uint64_t>(INT64_MAX)) throw Failure(damaged_);
    return static_cast<long long>(value);
  }
  void Skip() { rest_ = {}; }
  void Finish() const {
    if (!rest_.empty()) throw Failure(damaged_);
  }

 private:
  std::string_view rest_;
  const std::string& damaged_;
};

// The next line of the header, without its line break; fails when there is none.
std::string_view HeaderLine(std::string_view& rest, const std::string& damaged) {
  const size_t end = rest.find('\n');
  if (end == std::string_view::npos) throw Failure(damaged);
  const std::string_view line = rest.substr(0, end);
  rest.remove_prefix(end + 1);
  return line;
}

std::string HeaderValue(std::string_view& rest, std::string_view key, const std::string& damaged) {
  std::string_view line = HeaderLine(rest, damaged);
  if (!line.starts_with(key) || line.size() == key.size() || line[key.size()] != ' ') throw Failure(damaged);
  line.remove_prefix(key.size() + 1);
  return std::string(line);
}

}  // namespace

std::string EncodePart(const Part& part) {
  std::string out;
  size_t size = 256 + part.folder.size() + part.masks.size();
  for (const PartFile& file : part.files) {
    size += 9 + 7 * 8 + file.path.size() + file.report_line.size() + file.frequent_words_added.size() +
            file.json.size() + file.tsv.size();
  }
  if (part.corpus_keys.size() != part.corpus.size()) throw std::invalid_argument("a corpus word without its key");
  for (size_t i = 0; i < part.corpus.size(); ++i) size += 9 + 4 * 8 + part.corpus[i].word.size() + part.corpus_keys[i].size();
  out.reserve(size);
  out += kMagic;
  out += std::to_string(kPartFormatVersion);
  out += "\ncode-page " + part.code_page + "\nlocale " + part.locale + "\ncollation " + part.collation + "\n\n";
  RecordWriter records(out);
  records.Begin('S');
  PutText(out, part.folder);
  PutText(out, part.masks);
  records.End();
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
    records.Begin(message.file_left_out ? 'O' : 'P');
    PutText(out, message.text);
    records.End();
  }
  for (size_t i = 0; i < part.corpus.size(); ++i) {
    const CorpusWord& word = part.corpus[i];
    records.Begin('W');
    PutText(out, word.word);
    PutNumber(out, static_cast<uint64_t>(word.count));
    PutNumber(out, static_cast<uint64_t>(word.files));
    PutText(out, part.corpus_keys[i]);
    records.End();
  }
  if (part.phrase_keys.size() != part.phrases.size()) throw std::invalid_argument("a phrase without its key");
  for (size_t i = 0; i < part.phrases.size(); ++i) {
    const CorpusWord& phrase = part.phrases[i];
    records.Begin('G');
    PutText(out, phrase.word);
    PutNumber(out, static_cast<uint64_t>(phrase.count));
    PutNumber(out, static_cast<uint64_t>(phrase.files));
    PutText(out, part.phrase_keys[i]);
    records.End();
  }
  const uint64_t hash = XXH3_64bits(out.data(), out.size());
  const uint64_t count = records.Records();
  out += 'E';
  PutNumber(out, 16);
  PutNumber(out, count);
  PutNumber(out, hash);
  return out;
}

PartReader::PartReader(std::string_view bytes, std::string_view name)
    : damaged_("Part \"" + std::string(name) + "\" is damaged or truncated") {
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
  const size_t end_at = bytes.size() - kEndRecordBytes;
  const std::string_view end = bytes.substr(end_at);
  if (end[0] != 'E' || GetNumber(end.substr(1)) != 16 ||
      GetNumber(end.substr(17)) != XXH3_64bits(bytes.data(), end_at)) {
    throw Failure(damaged_);
  }
  const uint64_t record_count = GetNumber(end.substr(9));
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
  const char* phrases_begin = nullptr;
  const char* phrases_end = nullptr;
  const uint64_t records = Walk(
      records_, [&](char type, FieldReader& fields, std::string_view record) {
        if (type == 'F' || type == 'K') {
          if (files_begin == nullptr) files_begin = record.data();
          files_end = record.data() + record.size();
        } else if (type == 'W') {
          if (words_begin == nullptr) words_begin = record.data();
          words_end = record.data() + record.size();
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
          case 'F':
            for (int i = 0; i < 5; ++i) fields.View();
            fields.Count();
            fields.Count();
            break;
          case 'O':
          case 'P':
            messages_.push_back(PartMessage{type == 'O', fields.Text()});
            break;
          case 'W':
            fields.View();
            fields.Count();
            fields.Count();
            fields.View();
            ++word_count_;
            break;
          case 'N': {
            const long long n = fields.Count();
            if (ngrams_ != 0 || n < 1 || n > 1000) throw Failure(damaged_);
            ngrams_ = static_cast<int>(n);
            break;
          }
          case 'Q':
            if (kwic_) throw Failure(damaged_);
            kwic_ = fields.Text();
            break;
          case 'K':
            if (!kwic_) throw Failure(damaged_);  // places follow their word
            fields.View();
            break;
          case 'G':
            if (ngrams_ == 0) throw Failure(damaged_);  // phrases follow their length
            fields.View();
            fields.Count();
            fields.Count();
            fields.View();
            ++phrase_count_;
            break;
          default:
            throw Failure(damaged_);
        }
      });
  if (records != record_count || records == 0 || records_[0] != 'S') throw Failure(damaged_);
  if (files_begin != nullptr) file_records_ = std::string_view(files_begin, files_end - files_begin);
  if (words_begin != nullptr) word_records_ = std::string_view(words_begin, words_end - words_begin);
  if (phrases_begin != nullptr) phrase_records_ = std::string_view(phrases_begin, phrases_end - phrases_begin);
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
    if (length > rest.size() - 9) throw Failure(damaged_);
    const std::string_view record = rest.substr(0, 9 + length);
    FieldReader fields(record.substr(9), damaged_);
    rest.remove_prefix(9 + length);
    visit(type, fields, record);
    fields.Finish();
    ++count;
  }
  return count;
}

void PartReader::ReadFiles(const std::function<void(const PartFileView&)>& on_file) const {
  std::string_view places;  // the 'K' record before the next file's
  Walk(file_records_, [&](char type, FieldReader& fields, std::string_view) {
    if (type == 'K') {
      places = fields.View();
    } else if (type == 'F') {
      PartFileView file;
      file.concordance = places;
      places = {};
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
    if (type == kind) {
      PartWordView word;
      word.word = fields.View();
      word.count = fields.Count();
      word.files = fields.Count();
      word.key = fields.View();
      on_word(word);
    } else {
      fields.Skip();
    }
  });
}

Part DecodePart(std::string_view bytes, std::string_view name) {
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
    part.corpus_keys.emplace_back(word.key);
  });
  part.ngrams = reader.Ngrams();
  part.kwic = reader.Kwic();
  reader.ReadPhrases([&](const PartWordView& phrase) {
    part.phrases.push_back(CorpusWord{std::string(phrase.word), phrase.count, phrase.files});
    part.phrase_keys.emplace_back(phrase.key);
  });
  return part;
}

}  // namespace keyw
