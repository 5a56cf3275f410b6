// The word step in one pass. The 32 replacement steps only ever turn bytes into blanks
// and then halve runs of blanks and of line breaks, so their effect can be followed byte
// by byte: a word is a run of bytes that are neither blanks nor line breaks once the
// punctuation and the entity names are blanks, and the entry count follows from the
// lengths of the runs between words.
//
// With h(r) = ceil(r / 2), the halving of one replace-all step: a run of b blanks inside
// a line leaves h(h(b)) blanks after the two blank steps; each of those and each line end
// is one line break after the blank-to-break step; a run of r line breaks leaves
// h(h(h(r))) after the last three steps. The entry count is the number of line breaks
// left, since the text form ends every entry with one.
//
// The trim of the whole text is why bytes up to 0x20 are held back: they count only
// when a byte above 0x20 follows somewhere later. Blanks and line breaks among them are
// processed at once from a snapshot of the counters that Finish restores; a TAB or other
// control byte (which would extend or start a word) or a NUL (which would end the text)
// stops that, and the rest is kept raw until it is known to count.
#include "analysis/word_normaliser.h"

#include <array>
#include <cstring>
#include <utility>

#include "analysis/text_form.h"
#include "platform/code_page.h"

namespace keyw {

namespace {

enum ByteClass : unsigned char { kWord, kEntityStart, kPunct, kLow };

// The bytes that the first 22 steps turn into blanks.
constexpr std::string_view kPunctuation = ",:.-=*&%|+][{}><,;\"')(";

constexpr std::array<ByteClass, 256> MakeClasses() {
  std::array<ByteClass, 256> classes{};
  for (int b = 0; b < 256; ++b) classes[b] = b <= 0x20 ? kLow : kWord;
  for (const char c : kPunctuation) classes[static_cast<unsigned char>(c)] = kPunct;
  for (const char c : std::string_view("qnlr")) classes[static_cast<unsigned char>(c)] = kEntityStart;
  return classes;
}
constexpr std::array<ByteClass, 256> kClasses = MakeClasses();

inline ByteClass ClassOf(char c) { return kClasses[static_cast<unsigned char>(c)]; }

// For the non-negative counts it is given, a shift: a division of a signed number by 2
// would take further instructions to round towards zero, five times for every word.
constexpr long long Half(long long r) { return (r + 1) >> 1; }

// Length of the entity name that starts at p, or 0. "laquo" and "raquo" before a "t"
// are left alone: the "quot" step comes first and takes the "quot" out of "laquot".
size_t EntityNameAt(const char* p, const char* end) {
  const size_t left = static_cast<size_t>(end - p);
  switch (*p) {
    case 'q':
      return left >= 4 && std::memcmp(p, "quot", 4) == 0 ? 4 : 0;
    case 'n':
      return left >= 4 && std::memcmp(p, "nbsp", 4) == 0 ? 4 : 0;
    case 'l':
    case 'r':
      return left >= 5 && std::memcmp(p + 1, "aquo", 4) == 0 && (left == 5 || p[5] != 't') ? 5 : 0;
    default:
      return 0;
  }
}

std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (size_t found = text.find(pattern); found != std::string_view::npos; found = text.find(pattern, pos)) {
    out.append(text.substr(pos, found - pos));
    out.append(replacement);
    pos = found + pattern.size();
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace

WordNormaliser::WordNormaliser(const CodePage& code_page) : code_page_(code_page) {}

void WordNormaliser::CloseWord(const char* at) {
  if (!in_word_) return;
  const std::string_view word =
      word_in_buf_ ? std::string_view(word_buf_) : std::string_view(word_begin_, static_cast<size_t>(at - word_begin_));
  if (code_page_.HasMoreCharsThan(word, 1)) {
    if (sink_ != nullptr) {
      sink_->AddWord(word);
    } else {
      words_.Append(word);
    }
  }
  in_word_ = false;
  if (word_in_buf_) {
    word_buf_.clear();
    word_in_buf_ = false;
  }
}

void WordNormaliser::StartWordAfterRun() {
  Counters& c = counters_;
  c.entries += Half(Half(Half(c.run + Half(Half(c.blank_run)))));
  c.run = 0;
  c.blank_run = 0;
  in_word_ = true;
}

void WordNormaliser::WordRun(const char* begin, const char* end) {
  if (!in_word_) {
    StartWordAfterRun();
    word_begin_ = begin;
    word_in_buf_ = false;
  } else if (word_in_buf_) {
    word_buf_.append(begin, static_cast<size_t>(end - begin));
  }
  counters_.line_open = true;
  counters_.prev_cr = false;
}

void WordNormaliser::BufferedWordByte(char byte) {
  if (!in_word_) {
    StartWordAfterRun();
    word_in_buf_ = true;
  }
  word_buf_.push_back(byte);
  counters_.line_open = true;
  counters_.prev_cr = false;
}

void WordNormaliser::Blank(const char* at) {
  CloseWord(at);
  ++counters_.blank_run;
  counters_.line_open = true;
  counters_.prev_cr = false;
}

void WordNormaliser::LineEnd(const char* at) {
  CloseWord(at);
  counters_.run += Half(Half(counters_.blank_run)) + 1;
  counters_.blank_run = 0;
  counters_.line_open = false;
}

// A blank, CR or LF; `at` is where it stands in the fragment in hand, for the end of an
// open word.
void WordNormaliser::BreakByte(char byte, const char* at) {
  if (byte == ' ') {
    Blank(at);
  } else if (byte == '\r') {
    LineEnd(at);
    counters_.prev_cr = true;
  } else if (counters_.prev_cr) {  // the LF of a CR LF
    counters_.prev_cr = false;
  } else {
    LineEnd(at);
  }
}

// Bytes up to 0x20 with a byte above 0x20 after them in the same fragment: they count.
// False when a NUL ends the text.
bool WordNormaliser::SpaceRun(const char* begin, const char* end) {
  for (const char* p = begin; p != end; ++p) {
    const char byte = *p;
    if (byte == ' ' || byte == '\r' || byte == '\n') {
      BreakByte(byte, p);
    } else if (byte == '\0') {
      if (in_word_ && !word_in_buf_) {
        word_buf_.assign(word_begin_, static_cast<size_t>(p - word_begin_));
        word_in_buf_ = true;
      }
      truncated_ = true;
      return false;
    } else {
      WordRun(p, p + 1);
    }
  }
  return true;
}

// A byte up to 0x20 that may yet turn out to be trailing; `at` is where it stands in the
// fragment in hand (the fragment's end for the CR LF that follows it).
void WordNormaliser::StartPending() {
  if (pending_active_) return;
  pending_active_ = true;
  saved_ = counters_;
  word_closed_in_pending_ = false;
}

void WordNormaliser::PendingByte(unsigned char byte, const char* at) {
  StartPending();
  if (!raw_mode_) {
    if (byte == ' ' || byte == '\r' || byte == '\n') {
      if (in_word_) word_closed_in_pending_ = true;
      BreakByte(static_cast<char>(byte), at);
      return;
    }
    raw_mode_ = true;
    // The word, if one is open, may yet grow by raw bytes: it ends here for now.
    if (in_word_ && !word_in_buf_) {
      word_buf_.assign(word_begin_, static_cast<size_t>(at - word_begin_));
      word_in_buf_ = true;
    }
  }
  raw_.push_back(static_cast<char>(byte));
}

// A byte above 0x20 has come: the pending bytes count. False when a NUL among them
// ended the text.
bool WordNormaliser::Commit() {
  pending_active_ = false;
  if (!raw_mode_) return true;
  raw_mode_ = false;
  bool ok = true;
  for (const char byte : raw_) {
    if (byte == ' ' || byte == '\r' || byte == '\n') {
      BreakByte(byte, nullptr);  // an open word is in word_buf_ by now
    } else if (byte == '\0') {
      truncated_ = true;
      ok = false;
      break;
    } else {
      BufferedWordByte(byte);
    }
  }
  raw_.clear();
  return ok;
}

void WordNormaliser::AddFragment(std::string_view fragment) {
  if (truncated_) return;
  const char* p = fragment.data();
  const char* const end = p + fragment.size();
  if (!started_) {
    while (p != end && static_cast<unsigned char>(*p) <= 0x20) ++p;
    if (p == end) return;  // all of it, and the CR LF after it, falls to the trim
    started_ = true;
  }
  while (p != end) {
    switch (ClassOf(*p)) {
      case kWord:
      case kEntityStart: {
        if (pending_active_ && !Commit()) return;
        if (ClassOf(*p) == kEntityStart) {
          if (const size_t length = EntityNameAt(p, end)) {
            Blank(p);
            p += length;
            break;
          }
        }
        // One run of word bytes, through letters that begin no entity name.
        const char* q = p + 1;
        for (; q != end; ++q) {
          const ByteClass c = ClassOf(*q);
          if (c != kWord && (c != kEntityStart || EntityNameAt(q, end) != 0)) break;
        }
        WordRun(p, q);
        p = q;
        break;
      }
      case kPunct:
        if (pending_active_ && !Commit()) return;
        Blank(p);
        ++p;
        break;
      case kLow: {
        const char* q = p + 1;
        while (q != end && static_cast<unsigned char>(*q) <= 0x20) ++q;
        if (q == end) {
          // Trailing bytes up to 0x20, most often a line break and the indentation
          // before the next tag: blanks and line breaks among them are taken at once
          // while no raw byte is held, as PendingByte takes them one by one.
          if (!raw_mode_) {
            StartPending();
            if (in_word_ && (*p == ' ' || *p == '\r' || *p == '\n')) word_closed_in_pending_ = true;
            for (; p != end && (*p == ' ' || *p == '\r' || *p == '\n'); ++p) BreakByte(*p, p);
          }
          for (; p != end; ++p) PendingByte(static_cast<unsigned char>(*p), p);
          break;
        }
        if (pending_active_ && !Commit()) return;
        if (!SpaceRun(p, q)) return;
        p = q;
        break;
      }
    }
  }
  // The CR LF that follows every entry in the text form. Unless raw bytes are held, it
  // ends the line at once, as PendingByte would for the CR and then the LF.
  if (!raw_mode_) {
    if (!pending_active_) {
      pending_active_ = true;
      saved_ = counters_;
      word_closed_in_pending_ = false;
    }
    if (in_word_) word_closed_in_pending_ = true;
    LineEnd(end);
    counters_.prev_cr = false;
    return;
  }
  PendingByte('\r', end);
  PendingByte('\n', end);
  if (in_word_ && !word_in_buf_) {
    word_buf_.assign(word_begin_, static_cast<size_t>(end - word_begin_));
    word_in_buf_ = true;
  }
}

void WordNormaliser::Reserve(size_t bytes) {
  // Typical text has a kept word per 6 to 30 bytes, each at most as long as its bytes.
  if (sink_ == nullptr) words_.Reserve(bytes / 8, bytes / 2);
}

void WordNormaliser::Reset() {
  words_.Clear();
  counters_ = Counters();
  saved_ = Counters();
  started_ = truncated_ = pending_active_ = word_closed_in_pending_ = raw_mode_ = false;
  in_word_ = word_in_buf_ = false;
  word_begin_ = nullptr;
  raw_.clear();
  word_buf_.clear();
}

NormalisedWords WordNormaliser::Finish() {
  if (pending_active_) {
    // Trailing bytes up to 0x20: the trim takes them off.
    counters_ = saved_;
    pending_active_ = false;
    raw_mode_ = false;
    raw_.clear();
  }
  if (counters_.line_open) LineEnd(nullptr);
  counters_.entries += Half(Half(Half(counters_.run)));
  NormalisedWords result;
  result.words.Swap(words_);
  result.entry_count = counters_.entries;
  Reset();
  return result;
}

void NormaliseWordList(LineList& word_list, const CodePage& code_page, Progress& progress) {
  progress.Pump();
  WordNormaliser normaliser(code_page);
  normaliser.Reserve(word_list.ByteSize());
  for (size_t i = 0; i < word_list.Count(); ++i) normaliser.AddFragment(word_list[i]);
  NormalisedWords result = normaliser.Finish();
  progress.SetMax(result.entry_count);
  for (long long i = 0; i < result.entry_count; ++i) {
    progress.SetPosition(i);
    progress.Pump();
  }
  word_list.Swap(result.words);
}

NormalisedWords NormaliseStepByStep(const LineList& fragments, const CodePage& code_page) {
  static constexpr std::pair<std::string_view, std::string_view> kSteps[] = {
      {",", " "},  {":", " "},  {".", " "},  {"-", " "},  {"=", " "},        {"*", " "},
      {"&", " "},  {"%", " "},  {"|", " "},  {"+", " "},  {"]", " "},        {"[", " "},
      {"{", " "},  {"}", " "},  {">", " "},  {"<", " "},  {",", " "},        {";", " "},
      {"\"", " "}, {"'", " "},  {")", " "},  {"(", " "},  {"quot", " "},     {"nbsp", " "},
      {"laquo", " "}, {"raquo", " "}, {"  ", " "}, {"  ", " "}, {" ", "\r\n"}, {"\r\n\r\n", "\r\n"},
      {"\r\n\r\n", "\r\n"}, {"\r\n\r\n", "\r\n"},
  };
  LineList list;
  {
    const std::string text = fragments.Text();
    list.SetText(TrimText(text));
  }
  for (const auto& [pattern, replacement] : kSteps) list.SetText(ReplaceAll(list.Text(), pattern, replacement));
  NormalisedWords result;
  result.entry_count = static_cast<long long>(list.Count());
  for (size_t i = 0; i < list.Count(); ++i) {
    if (code_page.HasMoreCharsThan(list[i], 1)) result.words.Append(list[i]);
  }
  return result;
}

}  // namespace keyw
