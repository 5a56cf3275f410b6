// Turns text fragments into words. The text form of the fragments is trimmed (bytes up to
// 0x20 off both ends) and split into lines; then 32 replacement steps run in order:
// 22 punctuation bytes and the entity names "quot", "nbsp", "laquo", "raquo" become
// blanks, runs of blanks are halved twice, every blank becomes a line break, and runs of
// line breaks are halved three times. The entries left are the words; those of one
// character are dropped (characters of the code page: a byte in Windows-1251, a
// sequence in UTF-8).
//
// WordNormaliser computes the same result in one pass over the fragments, without
// building the intermediate texts: the words in text order and the number of entries
// that the 32 steps leave (the progress bar's maximum).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/line_list.h"
#include "analysis/progress.h"

namespace keyw {

class CodePage;

// Receives the kept words one at a time, for callers that count them as they come
// instead of keeping a word list.
class WordSink {
 public:
  virtual ~WordSink() = default;
  virtual void AddWord(std::string_view word) = 0;
  // The word, counted `times` times over at this place.
  virtual void AddWords(std::string_view word, uint64_t times) = 0;
  // Every word of the fragment in hand has been added (only for a sink set with
  // fragment_ends). The words of a stretch of overlapping fragments come as one
  // fragment, each word as often as the fragments hold it, which never falls along the
  // stretch: a sequence of words lies in as many fragments as its first word does.
  virtual void EndFragment() {}
  // The bytes of the page whose words follow (AnalysisOptions::fragment_words only); the
  // words then mostly lie in them, and always appear in them in text order.
  virtual void BeginText(std::string_view /*bytes*/) {}
};

struct NormalisedWords {
  LineList words;               // entries of more than one character, in text order
  long long entry_count = 0;    // entries after the 32 steps, before the length test
};

class WordNormaliser {
 public:
  explicit WordNormaliser(const CodePage& code_page);

  // Adds one entry of the fragment list: the text form holds it followed by CR LF. An
  // entry may hold line breaks of its own (CR LF, lone CR, lone LF) and NUL bytes,
  // which end the text form as the line list's rules say.
  void AddFragment(std::string_view fragment);

  // Adds the fragments of one stretch of the text: `first` and, after each start_byte
  // in it, the rest of it, each as AddFragment would add it, in that order: the
  // fragments of start bytes that all end at the same end byte. start_byte must be one
  // of the bytes that the steps turn into a blank. The time is in proportion to first's
  // length, not to the fragments' length together: each stretch between two start bytes
  // is scanned twice, and its words are counted as often as the fragments hold them.
  // Needs a word sink when first holds start_byte.
  void AddStretchFragments(std::string_view first, char start_byte);

  // Hands the kept words to sink instead of collecting them (Finish then returns no
  // words); nullptr collects them again. The sink must outlive its use here.
  // With fragment_ends, the sink also hears where each fragment's words end.
  void SetWordSink(WordSink* sink, bool fragment_ends = false) {
    sink_ = sink;
    fragment_ends_ = sink != nullptr && fragment_ends;
  }

  // Makes room for the words of about `bytes` bytes of fragments, so that the word list
  // of a large file does not grow by copying.
  void Reserve(size_t bytes);

  // The result; the normaliser is then empty again.
  NormalisedWords Finish();

  // What a text does to the entry count (see AddStretchFragments).
  struct RunShape;
  struct Shape;

 private:
  // What decides the entry count; a snapshot of it is taken where trailing blank bytes
  // may begin, so that Finish can drop them as the trim would have.
  struct Counters {
    long long entries = 0;    // line breaks after the last step, in closed runs
    long long run = 0;        // line breaks (after the blank-to-break step) since the last word byte
    long long blank_run = 0;  // blanks in the current in-line run
    bool line_open = false;   // the current line holds something
    bool prev_cr = false;     // the last byte was a CR (a following LF joins it)
  };

  Shape PieceShape(std::string_view piece, uint64_t word_times);
  void Apply(const Shape& shape);
  void EmitWord(std::string_view word, uint64_t times);

  void WordRun(const char* begin, const char* end);
  void BufferedWordByte(char byte);
  void Blank(const char* at);
  void LineEnd(const char* at);
  void BreakByte(char byte, const char* at);
  void CloseWord(const char* at);
  void StartWordAfterRun();
  bool SpaceRun(const char* begin, const char* end);
  void StartPending();  // bytes up to 0x20 begin to wait for what follows them
  void PendingByte(unsigned char byte, const char* at);
  bool Commit();
  void Reset();

  const CodePage& code_page_;
  WordSink* sink_ = nullptr;
  bool fragment_ends_ = false;
  // A fragment's last word is held with its trailing bytes (raw_mode_), so its end is
  // told once that word is closed.
  bool fragment_end_owed_ = false;
  void EndFragment();
  LineList words_;
  Counters counters_;
  Counters saved_;                       // counters where the pending bytes began
  bool started_ = false;                 // a byte above 0x20 has been seen
  bool truncated_ = false;               // a NUL ended the text
  bool pending_active_ = false;          // bytes up to 0x20 seen since the last byte above it
  bool word_closed_in_pending_ = false;
  bool raw_mode_ = false;                // pending bytes are held in raw_ unprocessed
  std::string raw_;
  bool in_word_ = false;
  bool word_in_buf_ = false;             // the open word's bytes are in word_buf_
  const char* word_begin_ = nullptr;     // else they start here, in the fragment in hand
  std::string word_buf_;
};

// The whole of the word step on a fragment list, as the window runs it: the fragments in
// `word_list` become its words. Sets progress's maximum to the entry count, then sets
// the position to 0 .. count-1 with a pump after each, as the length test walks the
// entries.
void NormaliseWordList(LineList& word_list, const CodePage& code_page, Progress& progress);

}  // namespace keyw
