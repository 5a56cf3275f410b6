#include "shards/part_reader.h"

#include <algorithm>
#include <cstdint>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <nlohmann/json.hpp>

#include "corpus/phrases.h"
#include "platform/failure.h"

namespace keyw {

namespace {

uint64_t GetNumber(std::string_view bytes) { return DecodeFixed64(bytes.data()); }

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

// Whether a 'K' record's places are lines of the concordance: each "path\tposition\t
// left\tword\tright" and a line break, fields escaped so that they hold neither.
bool ArePlaceLines(std::string_view lines) {
  if (lines.empty() || lines.back() != '\n') return false;
  for (size_t start = 0; start < lines.size();) {
    const size_t end = lines.find('\n', start);
    if (std::count(lines.begin() + start, lines.begin() + end, '\t') != 4) return false;
    start = end + 1;
  }
  return true;
}

// Whether phrase is n words joined by one blank each (no counted word is empty or holds
// a blank).
bool IsPhraseOf(std::string_view phrase, int n) {
  if (phrase.empty() || phrase.front() == ' ' || phrase.back() == ' ') return false;
  if (phrase.find("  ") != std::string_view::npos) return false;
  return std::count(phrase.begin(), phrase.end(), ' ') == n - 1;
}

// A word's or a phrase's record as read: its text, count and files.
struct WordRecord {
  std::string_view word;
  long long count = 0;
  long long files = 0;
};

WordRecord ReadWordRecord(FieldReader& fields) {
  WordRecord word;
  word.word = fields.View();
  word.count = fields.Count();
  word.files = fields.Count();
  return word;
}

}  // namespace

PartStreamCheck::PartStreamCheck(std::string_view name) : name_(name) {}

void PartStreamCheck::operator()(std::string_view bytes) {
  const std::string quoted = "\"" + name_ + "\"";
  const std::string damaged = "Part " + quoted + " is damaged or truncated";
    if (records_at_ == 0) {
    const size_t magic = std::min(bytes.size(), kPartMagic.size());
    if (bytes.substr(0, magic) != kPartMagic.substr(0, magic)) throw Failure(quoted + " is not a keyw-batch part");
    if (bytes.size() <= kPartMagic.size()) return;
    const size_t version_end = bytes.find('\n', kPartMagic.size());
    if (version_end == std::string_view::npos) {
      if (bytes.size() > kPartMagic.size() + 20) throw Failure(damaged);
      return;
    }
    const std::string_view version = bytes.substr(kPartMagic.size(), version_end - kPartMagic.size());
    if (version != std::to_string(kPartFormatVersion)) {
      throw Failure("Part " + quoted + " has format version " + std::string(version.substr(0, 20)) +
                    "; this keyw-batch reads version " + std::to_string(kPartFormatVersion));
    }
    const size_t header_end = bytes.find("\n\n", version_end);
    if (header_end == std::string_view::npos) {
      if (bytes.size() > kLongestPartHeader) throw Failure(damaged);
      return;
    }
    records_at_ = header_end + 2;
    next_record_ = records_at_;
  }
  while (next_record_ < bytes.size()) {
    if (ended_) throw Failure(damaged);  // bytes after the end record
    const char type = bytes[next_record_];
    if (part_record::kAll.find(type) == std::string_view::npos) throw Failure(damaged);
    if (next_record_ == records_at_ && type != part_record::kSource) throw Failure(damaged);
    if (bytes.size() - next_record_ < 9) return;
    const uint64_t length = GetNumber(bytes.substr(next_record_ + 1));
    if (type == part_record::kEnd) {
      if (length != 16) throw Failure(damaged);
      ended_ = true;
    }
    if (length > UINT64_MAX - 9 - next_record_) throw Failure(damaged);
    next_record_ += 9 + length;
  }
}

PartReader::PartReader(std::string_view bytes, std::string_view name)
    : damaged_("Part \"" + std::string(name) + "\" is damaged or truncated"), bytes_(bytes) {
  const std::string quoted = "\"" + std::string(name) + "\"";
  if (!bytes.starts_with(kPartMagic)) throw Failure(quoted + " is not a keyw-batch part");
  std::string_view rest = bytes.substr(kPartMagic.size());
  const std::string_view version = HeaderLine(rest, damaged_);
  if (version != std::to_string(kPartFormatVersion)) {
    throw Failure("Part " + quoted + " has format version " + std::string(version.substr(0, 20)) +
                  "; this keyw-batch reads version " + std::to_string(kPartFormatVersion));
  }
  // Nothing past the version line is trusted before the hash holds.
  if (bytes.size() < kEndRecordBytes) throw Failure(damaged_);
  const size_t end_at = bytes.size() - kEndRecordBytes;
  const std::string_view end = bytes.substr(end_at);
  hash_ = XXH3_64bits(bytes.data(), end_at);
  if (end[0] != part_record::kEnd || GetNumber(end.substr(1)) != 16 || GetNumber(end.substr(17)) != hash_) {
    throw Failure(damaged_);
  }
  const uint64_t record_count = GetNumber(end.substr(9));
  if (rest.size() < kEndRecordBytes) throw Failure(damaged_);
  rest.remove_suffix(kEndRecordBytes);

  head_.code_page = HeaderValue(rest, "code-page", damaged_);
  head_.locale = HeaderValue(rest, "locale", damaged_);
  head_.collation = HeaderValue(rest, "collation", damaged_);
  head_.encoding = HeaderValue(rest, "encoding", damaged_);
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
    const WordRecord word = ReadWordRecord(fields);
    if (word.count < 1 || word.files < 1 || word.files > word.count) throw Failure(damaged_);
    most_files = std::max(most_files, word.files);
    return word;
  };
  // Visible words: their counts add up to the part's words ('M'), and each word's
  // postings, which follow the words in their order, to its count and its files, each
  // within the words of its file and of the part.
  long long words_counted = 0;
  std::string_view unmatched_words;  // the word records whose postings are still to come
  auto next_word = [&] {
    for (;;) {  // the records were walked already: whole, of their lengths
      if (unmatched_words.size() < kRecordHeadBytes) throw Failure(damaged_);  // postings of no word
      const char type = unmatched_words[0];
      const size_t length = GetNumber(unmatched_words.substr(1));
      FieldReader fields(unmatched_words.substr(kRecordHeadBytes, length), damaged_);
      unmatched_words.remove_prefix(kRecordHeadBytes + length);
      if (type == part_record::kWord) return ReadWordRecord(fields);
    }
  };
  auto check_postings = [&](FieldReader& fields) {
    if (postings == 0) unmatched_words = std::string_view(words_begin, words_end - words_begin);
    const WordRecord word = next_word();
    if (fields.View() != word.word) throw Failure(damaged_);
    const std::string_view bytes = fields.View();
    if (bytes.empty() || bytes.size() % 8 != 0 || bytes.size() / 8 != static_cast<uint64_t>(word.files)) {
      throw Failure(damaged_);
    }
    uint64_t occurrences = 0;
    for (size_t at = 0; at < bytes.size(); at += 8) {
      const uint32_t count = DecodeFixed32(bytes.data() + at);
      const uint32_t file_words = DecodeFixed32(bytes.data() + at + 4);
      if (count == 0 || count > file_words || file_words > head_.corpus_words) throw Failure(damaged_);
      occurrences += count;
      if (occurrences > static_cast<uint64_t>(word.count)) throw Failure(damaged_);
    }
    if (occurrences != static_cast<uint64_t>(word.count)) throw Failure(damaged_);
  };
  // A 'K' record belongs to the file record right after it.
  bool places_pending = false;
  const uint64_t records = Walk(
      records_, [&](char type, FieldReader& fields, std::string_view record) {
        if (type == part_record::kFile || type == part_record::kPlaces) {
          if (files_begin == nullptr) files_begin = record.data();
          files_end = record.data() + record.size();
        } else if (type == part_record::kWord) {
          if (words_begin == nullptr) words_begin = record.data();
          words_end = record.data() + record.size();
        } else if (type == part_record::kPostings) {
          if (postings_begin == nullptr) postings_begin = record.data();
          postings_end = record.data() + record.size();
        } else if (type == part_record::kPhrase) {
          if (phrases_begin == nullptr) phrases_begin = record.data();
          phrases_end = record.data() + record.size();
        } else if (type == part_record::kSource && record.data() != records_.data()) {
          throw Failure(damaged_);  // the source comes first and once
        }
        if (places_pending && type != part_record::kFile) throw Failure(damaged_);
        places_pending = type == part_record::kPlaces;
        switch (type) {
          case part_record::kSource:
            head_.folder = fields.Text();
            head_.masks = fields.Text();
            break;
          case part_record::kFile: {
            for (int i = 0; i < 3; ++i) fields.View();
            // What the merge copies into its JSON account must parse there.
            const std::string_view json = fields.View();
            const size_t opening = json.find_first_not_of(" \t\n\r");
            if (opening == std::string_view::npos || json[opening] != '{' || !nlohmann::json::accept(json)) {
              throw Failure(bad_json);
            }
            fields.View();
            const long long words = fields.Count();
            if (fields.Count() > words) throw Failure(damaged_);  // more distinct words than words
            ++files;
            break;
          }
          case part_record::kLeftOut:
          case part_record::kPassed:
            messages_.push_back(PassedOver{type == part_record::kLeftOut, fields.Text()});
            break;
          case part_record::kNotPages: {
            if (not_pages_.Total() > 0) throw Failure(damaged_);  // once
            long long total = 0;
            for (long long& count : not_pages_.counts) {
              count = fields.Count();
              if (count > INT64_MAX - total) throw Failure(damaged_);
              total += count;
            }
            if (total == 0) throw Failure(damaged_);
            break;
          }
          case part_record::kWord: {
            if (postings > 0) throw Failure(damaged_);  // the postings follow every word
            const WordRecord word = check_totals(fields);
            if (head_.visible_words) {
              if (words_counted > INT64_MAX - word.count) throw Failure(damaged_);
              words_counted += word.count;
            }
            ++word_count_;
            break;
          }
          case part_record::kVisibleWords: {
            if (head_.visible_words || files_begin != nullptr || word_count_ > 0) {
              throw Failure(damaged_);
            }
            const std::string_view mark = fields.View();
            if (mark != kVisibleWordsMark && mark != kMainTextWordsMark) throw Failure(damaged_);
            head_.visible_words = true;
            head_.main_text = mark == kMainTextWordsMark;
            head_.corpus_words = fields.Count();
            break;
          }
          case part_record::kPostings:
            if (!head_.visible_words) throw Failure(damaged_);
            check_postings(fields);
            ++postings;
            break;
          case part_record::kNgrams: {
            const long long n = fields.Count();
            if (head_.ngrams != 0 || files_begin != nullptr || n < kMinNgramWords || n > kMaxNgramWords) {
              throw Failure(damaged_);
            }
            head_.ngrams = static_cast<int>(n);
            break;
          }
          case part_record::kKwic:
            if (head_.kwic || files_begin != nullptr) throw Failure(damaged_);
            head_.kwic = fields.Text();
            // One word as counted: never empty, never a blank or a line break in it.
            if (head_.kwic->empty() || head_.kwic->find_first_of(" \r\n") != std::string::npos) {
              throw Failure(damaged_);
            }
            break;
          case part_record::kPlaces:
            if (!head_.kwic) throw Failure(damaged_);  // places follow their word
            // The merge copies them into the concordance as they are.
            if (!ArePlaceLines(fields.View())) throw Failure(damaged_);
            break;
          case part_record::kPhrase: {
            if (head_.ngrams == 0) throw Failure(damaged_);  // phrases follow their length
            if (!IsPhraseOf(check_totals(fields).word, head_.ngrams)) throw Failure(damaged_);
            ++phrase_count_;
            break;
          }
          default:
            throw Failure(damaged_);
        }
      });
  if (records != record_count || records == 0 || records_[0] != part_record::kSource) throw Failure(damaged_);
  if (static_cast<uint64_t>(most_files) > files) throw Failure(damaged_);  // in more files than the part has
  if (files_begin != nullptr) file_records_ = std::string_view(files_begin, files_end - files_begin);
  if (words_begin != nullptr) word_records_ = std::string_view(words_begin, words_end - words_begin);
  if (postings_begin != nullptr) posting_records_ = std::string_view(postings_begin, postings_end - postings_begin);
  if (phrases_begin != nullptr) phrase_records_ = std::string_view(phrases_begin, phrases_end - phrases_begin);
  // Visible words come with their postings, one for each word, and add up to the part's
  // words; the design's words come with no postings.
  if (postings != (head_.visible_words ? word_count_ : 0)) throw Failure(damaged_);
  if (head_.visible_words && words_counted != head_.corpus_words) throw Failure(damaged_);
  if (places_pending) throw Failure(damaged_);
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

void PartReader::ReadPages(const std::function<void(const PageRecordView&)>& on_page) const {
  std::string_view places;  // the 'K' record before the next file's
  Walk(file_records_, [&](char type, FieldReader& fields, std::string_view) {
    if (type == part_record::kPlaces) {
      places = fields.View();
    } else if (type == part_record::kFile) {
      PageRecordView file;
      file.concordance = places;
      places = {};
      file.path = fields.View();
      file.report_line = fields.View();
      file.frequent_words_added = fields.View();
      file.json = fields.View();
      file.tsv = fields.View();
      file.word_count = fields.Count();
      file.distinct_words = fields.Count();
      on_page(file);
    } else {
      fields.Skip();
    }
  });
}

void PartReader::ReadWords(const std::function<void(const CorpusWordView&)>& on_word) const {
  ReadWordRecords(word_records_, part_record::kWord, on_word);
}

void PartReader::ReadPhrases(const std::function<void(const CorpusWordView&)>& on_phrase) const {
  ReadWordRecords(phrase_records_, part_record::kPhrase, on_phrase);
}

void PartReader::ReadWordRecords(std::string_view records, char kind,
                                 const std::function<void(const CorpusWordView&)>& on_word) const {
  Walk(records, [&](char type, FieldReader& fields, std::string_view) {
    if (type == kind) {
      CorpusWordView word;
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
  return XXH3_64bits(bytes_.data(), end_at) == hash_ && GetNumber(bytes_.substr(end_at + 17)) == hash_;
}

void PartReader::ReadPostings(const std::function<void(std::string_view, std::string_view)>& on_postings) const {
  Walk(posting_records_, [&](char type, FieldReader& fields, std::string_view) {
    if (type == part_record::kPostings) {
      const std::string_view word = fields.View();
      on_postings(word, fields.View());
    } else {
      fields.Skip();
    }
  });
}

}  // namespace keyw
