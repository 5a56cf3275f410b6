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

#include <string_view>

#include "analysis/line_list.h"
#include "analysis/progress.h"

namespace keyw {

class CodePage;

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

  // The result; the normaliser is then empty again.
  NormalisedWords Finish();

 private:
  // (implementation state)
};

// The whole of the word step on a fragment list, as the window runs it: the fragments in
// `word_list` become its words. Sets progress's maximum to the entry count, then sets
// the position to 0 .. count-1 with a pump after each, as the length test walks the
// entries.
void NormaliseWordList(LineList& word_list, const CodePage& code_page, Progress& progress);

// The same result made literally: the text form, the trim, and each of the 32 steps as
// a replace-all on the text followed by setting it as the text form. Slow; it is the
// reference that the fast path is checked against.
NormalisedWords NormaliseStepByStep(const LineList& fragments, const CodePage& code_page);

}  // namespace keyw
