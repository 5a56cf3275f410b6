// The part file of keyw-batch (--part), shared by its writer (shards/part_writer.h) and its
// reader (shards/part_reader.h): everything that one run over a share of the pages holds
// for its outputs, so that `keyw-batch merge` can put shares analysed on different
// machines back together into the outputs of one run over all the pages.
//
// The file, format version 4 (version 3 had no encoding line; version 2 held a sort key
// with each word and phrase, which a merge orders anew in any case):
//
//   keyw-part 4\n
//   code-page <the code page's name>\n
//   locale <the collation locale>\n
//   collation <the collator's keys version (Collator::KeysVersion)>\n
//   encoding <what the visible words were read in: auto, locale or an encoding's name>\n
//   \n
//   records...
//
// Each record is a type byte, the payload's length as 8 bytes little-endian, then the
// payload. A payload is a fixed sequence of fields: a text is its length as 8 bytes
// little-endian and its bytes; a number is 8 bytes little-endian (two's complement)
// (platform/byte_coding.h).
//
//   'S' source:   folder, masks                      (first record, exactly once)
//   'F' file:     path, report line, frequent words it added, JSON object, keyword
//                 rows (TSV), words counted, distinct words
//   'O' left out: message (a file --keep-going left out of every output)
//   'P' passed:   message (other input passed over: a folder, a page gone)
//   'M' words:    "visible" ("visible main" with --content main), then the words of
//                 every file (with --words visible only; right after the source: a part
//                 without it holds the design's words)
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
// files, each file's JSON object well formed; visible words that add up to the 'M'
// record, each word's postings that add up to its count and files, within the words of
// their file and of the part; places in lines of five fields, right before their file;
// a phrase length from 2 to 5 and phrases of that many words), and totals are added with
// overflow checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/byte_coding.h"

namespace keyw {

inline constexpr int kPartFormatVersion = 4;
inline constexpr std::string_view kPartMagic = "keyw-part ";

// The record types.
namespace part_record {
inline constexpr char kSource = 'S';
inline constexpr char kFile = 'F';
inline constexpr char kLeftOut = 'O';
inline constexpr char kPassed = 'P';
inline constexpr char kVisibleWords = 'M';
inline constexpr char kWord = 'W';
inline constexpr char kPostings = 'D';
inline constexpr char kNgrams = 'N';
inline constexpr char kKwic = 'Q';
inline constexpr char kPlaces = 'K';
inline constexpr char kPhrase = 'G';
inline constexpr char kNotPages = 'R';  // archive records that held no page, by kind
inline constexpr char kEnd = 'E';
inline constexpr std::string_view kAll = "SFOPWEMDNQKGR";
}  // namespace part_record

// A record's type byte and its payload's length.
inline constexpr size_t kRecordHeadBytes = 1 + 8;
// The end record: its head, the number of records, the hash.
inline constexpr size_t kEndRecordBytes = kRecordHeadBytes + 8 + 8;
// The most that the header's lines may take, for a reader of a stream.
inline constexpr size_t kLongestPartHeader = size_t{64} << 10;

// The values of the 'M' record's first field: the words of all the visible text, or of
// the main text only (--content main).
inline constexpr std::string_view kVisibleWordsMark = "visible";
inline constexpr std::string_view kMainTextWordsMark = "visible main";

// A text field: its length, then its bytes.
inline void PutText(std::string& out, std::string_view text) {
  PutFixed64(out, text.size());
  out += text;
}

// Starts a record of type in out, its fields to follow; returns where its length goes.
inline size_t BeginRecord(std::string& out, char type) {
  out += type;
  const size_t length_at = out.size();
  PutFixed64(out, 0);
  return length_at;
}

// Ends the record whose length goes at length_at: everything after it in out is its
// payload.
inline void EndRecord(std::string& out, size_t length_at) {
  EncodeFixed64(out.data() + length_at, out.size() - length_at - 8);
}

// What a part says of the run that made it, before its pages.
struct PartHead {
  std::string code_page;  // CodePage::Name()
  std::string locale;     // the collation locale
  std::string collation;  // Collator::KeysVersion() of the run's collation
  std::string encoding = "auto";  // EncodingChoice::Shown() of the run's --encoding
  std::string folder;     // as given to the run that made the part
  std::string masks;
  // --words visible: the corpus holds the visible words (UTF-8), with the words of all
  // files, and each word's postings (VisibleCorpus::PostingsBytes) in corpus order.
  bool visible_words = false;
  // --content main: the visible words are those of each page's main text.
  bool main_text = false;
  long long corpus_words = 0;
  int ngrams = 0;                   // words a phrase; 0: made without --ngrams, no phrases
  std::optional<std::string> kwic;  // the concordance's word (a part made with --kwic)
  bool operator==(const PartHead&) const = default;
};

}  // namespace keyw
