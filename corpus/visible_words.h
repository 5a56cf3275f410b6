// The words a reader sees (--words visible): the Unicode words of a page's visible text,
// or of the whole of a plain text (*.txt), case folded, in UTF-8 whatever the code page;
// counted for the visible corpus and handed in order, with the sentences they make, to
// the statistics of word sequences.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corpus/page_encoding.h"
#include "analysis/page_blocks.h"
#include "corpus/text_word_sink.h"
#include "corpus/visible_corpus.h"
#include "platform/unicode_words.h"

namespace keyw {

class CodePage;
class Collator;

// The collator of the visible words: the locale's collation of UTF-8, made once.
const Collator& VisibleWordsCollator();

// A word given in the locale's code page (--kwic) as the visible words count it: in UTF-8
// and case folded; nullopt when it is not one such word ("x-y" is two).
std::optional<std::string> AsOneVisibleWord(std::string_view word);

// Which of a page's text gives its words: all of its visible text, or its main text
// only (analysis/main_text.h). A plain text is its own main text.
enum class PageText { kVisible, kMain };

// One thread's means of counting the visible words of its pages.
class VisibleWordsReader {
 public:
  // Pages are read in the encoding choice makes of each (corpus/page_encoding.h), for
  // all their visible text or their main text only.
  VisibleWordsReader(const CodePage& code_page, const EncodingChoice& choice,
                     PageText page_text = PageText::kVisible);

  // Forgets the last page's words.
  void Start() { file_.Clear(); }
  // Counts the words of one page's bytes (in the encoding found for it; charset: what
  // its transport names): its visible text, or the whole of a plain text (plain_text: a
  // *.txt file, or an archive's record of text/plain). With sequences, they hear the text
  // (UTF-8) and its words in order, each sentence ending in EndFragment when
  // with_sentences. Throws Failure naming the page when its text cannot be read for its
  // words ("Cannot read the words of "<path>": ..."; UnicodeWords::ForEachWord).
  void Read(std::string_view path, std::string_view bytes, std::string_view charset, bool plain_text,
            TextWordSink* sequences, bool with_sentences);
  // How the last page read was decoded.
  const PageDecoding& Decoding() const { return decoder_.Decoding(); }

  // Adds the words counted since Start.
  void AddTo(VisibleCorpus& visible) const { visible.AddFile(file_); }

 private:
  void ReadWords(std::string_view text, bool plain_text, TextWordSink* sequences, bool with_sentences);

  PageDecoder decoder_;
  PageText page_text_;
  PageLayout layout_;  // the page's layout, for its main text
  UnicodeWords words_;
  FileWordCounts file_;
  std::string decoded_;
  std::string text_;
};

}  // namespace keyw
