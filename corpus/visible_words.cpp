/*
 * Turns the bytes of one page after another into case-folded UTF-8 words and counts them. Read
 * decodes the bytes, chooses the text that counts and passes it to ReadWords, which fills file_
 * and, when a sink is given, hands it the same words in order. The decoded bytes, the text and the
 * layout live in members that later pages use again, so one reader handles one page at a time.
 */
#include "corpus/visible_words.h"

#include "analysis/main_text.h"
#include "analysis/text_form.h"
#include "analysis/visible_text.h"
#include "platform/code_page.h"
#include "platform/collation.h"
#include "platform/failure.h"

namespace keyw {

// Made on the first call, while other threads that arrive wait for it; every later call returns
// the same object.
const Collator& VisibleWordsCollator() {
  static const Collator collator(Collator::LocaleFromEnvironment(), CodePage::Utf8());
  return collator;
}

std::optional<std::string> AsOneVisibleWord(std::string_view word) {
  std::string decoded;
  const std::string_view utf8 = CodePage::Current().AsUtf8(word, decoded);
  UnicodeWords words(Collator::LocaleFromEnvironment());
  std::optional<std::string> folded;
  const long long count = words.ForEachWord(utf8, SentenceEnds::kNone, [&](const TextWord& found) {
    // The word must span the whole text: for " cat" the one word found begins at 1, so folded
    // stays empty and the result is nullopt although the count is 1.
    if (found.begin == 0 && found.end == utf8.size()) folded = std::string(found.folded);
  });
  if (count != 1) return std::nullopt;
  return folded;
}

VisibleWordsReader::VisibleWordsReader(const CodePage& code_page, const EncodingChoice& choice, PageText page_text)
    : decoder_(code_page, choice), page_text_(page_text), words_(Collator::LocaleFromEnvironment()) {}

void VisibleWordsReader::Read(std::string_view path, std::string_view bytes, std::string_view charset,
                              bool plain_text, TextWordSink* sequences, bool with_sentences) {
  const std::string_view utf8 = decoder_.Decode(bytes, charset, plain_text, decoded_);
  // Cleared here as well as in Start, so the counts are those of this page even when Start was not
  // called.
  file_.Clear();
  std::string failure;
  try {
    text_.clear();
    std::string_view text = utf8;
    if (!plain_text) {
      if (page_text_ == PageText::kMain) {
        AppendMainText(utf8, layout_, text_);
      } else {
        AppendVisibleText(utf8, text_);
      }
      text = text_;
    }
    ReadWords(text, plain_text, sequences, with_sentences);
  } catch (const Failure& words_failure) {
    // Kept rather than thrown at once, so that the large buffers below are given back after a page
    // that fails too.
    failure = words_failure.what();
  }
  // A large page's text gives its room back rather than holding it for the rest.
  if (decoded_.capacity() > (size_t{4} << 20)) std::string().swap(decoded_);
  // clear() would keep the capacity, hence the swap with an empty string. The limit is 4 * 2^20 =
  // 4194304 bytes.
  if (text_.capacity() > (size_t{4} << 20)) std::string().swap(text_);
  if (layout_.RoomBytes() > (size_t{4} << 20)) layout_ = PageLayout();
  // Named, as a page that cannot be opened is, so that --keep-going leaves it out.
  if (!failure.empty()) throw Failure("Cannot read the words of " + Quoted(path) + ": " + failure);
}

void VisibleWordsReader::ReadWords(std::string_view text, bool plain_text, TextWordSink* sequences,
                                   bool with_sentences) {
  if (sequences == nullptr) {
    words_.ForEachWord(text, [&](std::string_view word) { file_.Add(word); });
  } else {
    // The sink needs the text first, because the words that follow are given as positions in it.
    sequences->BeginText(text);
    // A page's visible text ends a block with a line break; a plain text may be wrapped.
    const SentenceEnds sentences = !with_sentences           ? SentenceEnds::kNone
                                   : plain_text            ? SentenceEnds::kBlankLine
                                                           : SentenceEnds::kLineBreak;
    words_.ForEachWord(text, sentences, [&](const TextWord& word) {
      file_.Add(word.folded);
      // Ends the fragment before the word is added, so that the word which opens a sentence falls
      // into the new one. Nothing here ends the fragment after the last word.
      if (word.opens_sentence) sequences->EndFragment();
      sequences->AddWordAt(word.folded, word.begin, word.end);
    });
  }
}

}  // namespace keyw
