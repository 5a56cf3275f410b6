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

#include <algorithm>
#include <array>
#include <cstring>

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

}  // namespace

WordNormaliser::WordNormaliser(const CodePage& code_page) : code_page_(code_page) {}

// ---- Stretches of overlapping fragments ----
//
// The fragments of the start bytes before one end byte are the stretch after the first
// start byte and each of its tails: f1 = p1 > p2 > ... > pk, f2 = p2 > ... > pk, and so
// on, where the pieces p1 .. pk lie between the start bytes. A start byte becomes a
// blank, so no word crosses one: the words of pj are the words of every fragment that
// holds pj, j of them. The entry count depends only on the runs of blanks and line
// breaks between words, and what a piece of text does to it can be summed up in a few
// numbers (a Shape) that join like the texts do, so the shapes of f1 .. fk and of the
// whole come from the pieces' shapes, one piece at a time from the right.

// Blanks and line breaks between two words, as the steps see them. Blanks at either
// end may yet join blanks of the text next to it.
struct WordNormaliser::RunShape {
  bool has_break = false;
  long long lead = 0;    // blanks before the first line break; every blank without one
  long long middle = 0;  // line breaks after the blank-to-break step, lead and trail aside
  long long trail = 0;   // blanks after the last line break
};

// A text as far as the entry count goes: without a word, one run; with words, the run
// before the first, the entries of the runs between them, and the run after the last.
struct WordNormaliser::Shape {
  bool has_word = false;
  RunShape lead;
  long long inner = 0;
  RunShape trail;
};

namespace {

using RunShape = WordNormaliser::RunShape;
using Shape = WordNormaliser::Shape;

constexpr long long Quarter(long long blanks) { return Half(Half(blanks)); }

RunShape Join(const RunShape& a, const RunShape& b) {
  if (!a.has_break && !b.has_break) return RunShape{false, a.lead + b.lead, 0, 0};
  if (!a.has_break) return RunShape{true, a.lead + b.lead, b.middle, b.trail};
  if (!b.has_break) return RunShape{true, a.lead, a.middle, a.trail + b.lead};
  return RunShape{true, a.lead, a.middle + Quarter(a.trail + b.lead) + b.middle, b.trail};
}

// The entries a run between two words leaves after the last step.
long long Entries(const RunShape& r) {
  const long long breaks = r.has_break ? Quarter(r.lead) + r.middle + Quarter(r.trail) : Quarter(r.lead);
  return Half(Half(Half(breaks)));
}

Shape Join(const Shape& a, const Shape& b) {
  if (!a.has_word && !b.has_word) return Shape{false, Join(a.lead, b.lead), 0, {}};
  if (!a.has_word) return Shape{true, Join(a.lead, b.lead), b.inner, b.trail};
  if (!b.has_word) return Shape{true, a.lead, a.inner, Join(a.trail, b.lead)};
  return Shape{true, a.lead, a.inner + Entries(Join(a.trail, b.lead)) + b.inner, b.trail};
}

constexpr Shape kOneBlank{false, RunShape{false, 1, 0, 0}, 0, {}};
constexpr Shape kOneBreak{false, RunShape{true, 0, 1, 0}, 0, {}};

}  // namespace

// The shape of a piece that lies between two start bytes (or a start byte and the end
// byte), whose bytes are neither NUL nor start bytes; hands each of its words, counted
// word_times times, to EmitWord unless word_times is 0.
WordNormaliser::Shape WordNormaliser::PieceShape(std::string_view piece, uint64_t word_times) {
  Shape shape;
  RunShape run;
  const char* word_start = nullptr;
  const char* p = piece.data();
  const char* const end = p + piece.size();
  const auto close_word = [&] {
    if (word_start != nullptr && word_times != 0) {
      EmitWord(std::string_view(word_start, static_cast<size_t>(p - word_start)), word_times);
    }
    word_start = nullptr;
  };
  const auto blank = [&] {
    close_word();
    ++(run.has_break ? run.trail : run.lead);
  };
  const auto line_break = [&] {
    close_word();
    if (run.has_break) {
      run.middle += Quarter(run.trail) + 1;
      run.trail = 0;
    } else {
      run.has_break = true;
      run.middle = 1;
    }
  };
  while (p != end) {
    const char c = *p;
    const ByteClass cls = ClassOf(c);
    if (cls == kPunct || c == ' ') {
      blank();
      ++p;
    } else if (c == '\r' || c == '\n') {
      line_break();
      p += c == '\r' && p + 1 != end && p[1] == '\n' ? 2 : 1;
    } else if (size_t length = cls == kEntityStart ? EntityNameAt(p, end) : 0) {
      blank();
      p += length;
    } else {
      if (word_start == nullptr) {
        if (shape.has_word) {
          shape.inner += Entries(run);
        } else {
          shape.lead = run;
          shape.has_word = true;
        }
        run = RunShape();
        word_start = p;
      }
      ++p;
    }
  }
  close_word();
  if (shape.has_word) {
    shape.trail = run;
  } else {
    shape.lead = run;
  }
  return shape;
}

void WordNormaliser::EmitWord(std::string_view word, uint64_t times) {
  if (!code_page_.HasMoreCharsThan(word, 1)) return;
  if (sink_ != nullptr) {
    sink_->AddWords(word, times);
  } else {
    for (uint64_t i = 0; i < times; ++i) words_.Append(word);
  }
}

// Joins the shape of text that follows everything added so far, whose first and last
// bytes are above 0x20 or were committed, to the counters.
void WordNormaliser::Apply(const Shape& shape) {
  Counters& c = counters_;
  const auto absorb = [&c](const RunShape& r) {
    if (!r.has_break) {
      c.blank_run += r.lead;
      if (r.lead > 0) c.line_open = true;
      return;
    }
    c.run += Quarter(c.blank_run + r.lead) + r.middle;
    c.blank_run = r.trail;
    c.line_open = r.trail > 0;
  };
  absorb(shape.lead);
  if (shape.has_word) {
    c.entries += Half(Half(Half(c.run + Quarter(c.blank_run))));
    c.run = c.blank_run = 0;
    c.entries += shape.inner;
    c.line_open = true;
    absorb(shape.trail);
  }
  c.prev_cr = false;
}

void WordNormaliser::AddStretchFragments(std::string_view first, char start_byte) {
  if (truncated_) return;
  const size_t first_start = first.find(start_byte);
  if (first_start == std::string_view::npos) {
    AddFragment(first);
    return;
  }
  // What was held back as perhaps trailing counts now: the start byte is above 0x20.
  if (pending_active_ && !Commit()) return;
  std::string_view head = first.substr(0, first_start);
  if (!started_) {
    while (!head.empty() && static_cast<unsigned char>(head.front()) <= 0x20) head.remove_prefix(1);
    started_ = true;
  }
  const size_t last_start = first.rfind(start_byte);
  const std::string_view last = first.substr(last_start + 1);
  const unsigned long long pieces =
      static_cast<unsigned long long>(std::count(first.begin(), first.end(), start_byte)) + 1;
  // The text from the last byte above 0x20 on may fall to the trim of the whole text's
  // end, and is added as fragments are: the last fragment (the last piece), and, when
  // that piece holds nothing above 0x20, the same piece at the end of the fragment
  // before it. Everything before that is summed up.
  const bool last_is_low =
      std::all_of(last.begin(), last.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20; });
  const unsigned long long last_times_summed = pieces - (last_is_low ? 2 : 1);

  // The words, in the order of the first fragment, each as often as fragments hold it.
  {
    size_t at = first_start + 1;
    PieceShape(head, 1);
    for (unsigned long long j = 2; j < pieces; ++j) {
      const size_t next = first.find(start_byte, at);
      PieceShape(first.substr(at, next - at), j);
      at = next + 1;
    }
    PieceShape(last, last_times_summed);
  }

  // The entry count, from the right: f is the shape of the fragment that begins at the
  // piece in hand, whole the shape of the fragments summed up from there on.
  Shape f = PieceShape(last, 0);
  Shape whole;
  size_t piece_end = last_start;
  for (unsigned long long i = pieces - 1; i >= 1; --i) {
    std::string_view piece;
    if (i == 1) {
      piece = head;
    } else {
      const size_t before = first.rfind(start_byte, piece_end - 1);
      piece = first.substr(before + 1, piece_end - before - 1);
      piece_end = before;
    }
    const Shape piece_and_start = Join(PieceShape(piece, 0), kOneBlank);
    f = Join(piece_and_start, f);
    whole = last_is_low && i == pieces - 1 ? piece_and_start : Join(Join(f, kOneBreak), whole);
  }
  Apply(whole);
  in_word_ = false;
  // The last piece comes once more, as a fragment of its own.
  if (fragment_ends_) EndFragment();
  AddFragment(last);
  if (last_is_low) AddFragment(last);
}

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
    if (fragment_end_owed_ && !in_word_) EndFragment();
  }
  raw_.clear();
  return ok;
}

void WordNormaliser::EndFragment() {
  fragment_end_owed_ = false;
  if (fragment_ends_) sink_->EndFragment();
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
    if (fragment_ends_) EndFragment();
    return;
  }
  PendingByte('\r', end);
  PendingByte('\n', end);
  if (in_word_ && !word_in_buf_) {
    word_buf_.assign(word_begin_, static_cast<size_t>(end - word_begin_));
    word_in_buf_ = true;
  }
  if (fragment_ends_) {
    if (in_word_) {
      fragment_end_owed_ = true;
    } else {
      EndFragment();
    }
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
  started_ = truncated_ = pending_active_ = word_closed_in_pending_ = raw_mode_ = fragment_end_owed_ = false;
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
  if (fragment_ends_) EndFragment();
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

}  // namespace keyw
