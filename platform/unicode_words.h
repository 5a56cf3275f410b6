// Words of a text by Unicode's rules, as a reader counts them: ICU's word break iterator
// (UAX #29) over UTF-8 text, a word being a segment with a letter or a digit in it, each
// case folded by the locale's rules (Turkish and Azerbaijani keep their dotted and
// dotless i apart).
//   "The word! the WORD's 3.5 x_y"  -> "the" "word" "the" "word's" "3.5" "x_y"
//   "Straße STRASSE"                -> "strasse" "strasse"
//   "—  ...  "                      -> (none: no letter, no digit)
// A byte that is not valid UTF-8 breaks a word as a space would.
//
// Sentences, for phrases that must not run from one into the next, are ICU's sentence
// breaks (UAX #29, with the locale's abbreviations such as "Mr." not ending one where ICU
// knows them). A line break ends a sentence there, which suits a page's visible text
// (where a line break is a block's end) but not a plain text wrapped at a width; in
// that, only a blank line does.
//
// One UnicodeWords serves one thread at a time.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace keyw {

// Where a text's sentences end, beyond ICU's breaks after a sentence's closing mark.
enum class SentenceEnds {
  kNone,       // no sentences are looked for
  kLineBreak,  // at every line break (a page's visible text)
  kBlankLine,  // at a blank line; a lone line break runs on (a plain text)
};

// A word of a text as UnicodeWords hands it over.
struct TextWord {
  std::string_view folded;  // the word as counted
  size_t begin = 0;         // where it lies in the text, in bytes
  size_t end = 0;
  bool opens_sentence = false;  // a sentence ended since the word before
};

class UnicodeWords {
 public:
  // locale: an ICU locale name ("" = root), such as Collator::LocaleFromEnvironment()
  // gives. Throws Failure when ICU cannot open its word rules.
  explicit UnicodeWords(const std::string& locale);
  ~UnicodeWords();
  UnicodeWords(const UnicodeWords&) = delete;
  UnicodeWords& operator=(const UnicodeWords&) = delete;

  // Calls on_word with each word of utf8, folded, in order. The view lasts until
  // on_word returns. Returns the number of words. A text of any size is read: ICU takes
  // fewer than 2 GiB at a time, so a longer one is read in pieces of up to 1 GiB, cut
  // just after a line feed, where the rules end a word and a sentence whatever stands
  // around it: the words and sentences are those of the whole. Throws Failure when a
  // piece finds no line feed to end at ("the text runs for more than 1073741824 bytes
  // without a line break, ..."), or ICU refuses the text; the words before it were
  // handed over.
  long long ForEachWord(std::string_view utf8, const std::function<void(std::string_view)>& on_word);
  // The same, with where each word lies and, unless sentences is kNone, where the
  // sentences end (pieces then end at a line feed that the sentences see too). Throws
  // Failure when ICU cannot open its sentence rules.
  long long ForEachWord(std::string_view utf8, SentenceEnds sentences,
                        const std::function<void(const TextWord&)>& on_word);

  // The case folding alone, for words from elsewhere (a stop list).
  std::string Fold(std::string_view utf8);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// For tests: the longest piece of text read at a time, in bytes, so that a small text
// is read in pieces too (0: the real 1 GiB).
namespace testing_hooks {
void UnicodeWordsPieceBytes(size_t bytes);
}  // namespace testing_hooks

}  // namespace keyw
