#include "corpus/visible_words.h"

#include "analysis/main_text.h"
#include "analysis/text_form.h"
#include "analysis/visible_text.h"
#include "platform/code_page.h"
#include "platform/collation.h"
#include "platform/failure.h"

namespace keyw {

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
    if (found.begin == 0 && found.end == utf8.size()) folded = std::string(found.folded);
  });
  if (count != 1) return std::nullopt;
  return folded;
}

VisibleWordsReader::VisibleWordsReader(const CodePage& code_page, PageText page_text)
    : code_page_(code_page), page_text_(page_text), words_(Collator::LocaleFromEnvironment()) {}

void VisibleWordsReader::Read(std::string_view path, std::string_view bytes, TextWordSink* sequences,
                              bool with_sentences) {
  // A UTF-8 page that is valid UTF-8 is its own UTF-8; only others are decoded.
  const std::string_view utf8 = code_page_.IsUtf8() && IsValidUtf8(bytes) ? bytes : code_page_.AsUtf8(bytes, decoded_);
  file_.Clear();
  std::string failure;
  try {
    text_.clear();
    std::string_view text = utf8;
    if (!IsPlainTextName(path)) {
      if (page_text_ == PageText::kMain) {
        AppendMainText(utf8, layout_, text_);
      } else {
        AppendVisibleText(utf8, text_);
      }
      text = text_;
    }
    ReadWords(text, path, sequences, with_sentences);
  } catch (const Failure& words_failure) {
    failure = words_failure.what();
  }
  // A large page's text gives its room back rather than holding it for the rest.
  if (decoded_.capacity() > (size_t{4} << 20)) std::string().swap(decoded_);
  if (text_.capacity() > (size_t{4} << 20)) std::string().swap(text_);
  if (layout_.RoomBytes() > (size_t{4} << 20)) layout_ = PageLayout();
  // Named, as a page that cannot be opened is, so that --keep-going leaves it out.
  if (!failure.empty()) throw Failure("Cannot read the words of " + Quoted(path) + ": " + failure);
}

void VisibleWordsReader::ReadWords(std::string_view text, std::string_view path, TextWordSink* sequences,
                                   bool with_sentences) {
  if (sequences == nullptr) {
    words_.ForEachWord(text, [&](std::string_view word) { file_.Add(word); });
  } else {
    sequences->BeginText(text);
    // A page's visible text ends a block with a line break; a plain text may be wrapped.
    const SentenceEnds sentences = !with_sentences           ? SentenceEnds::kNone
                                   : IsPlainTextName(path) ? SentenceEnds::kBlankLine
                                                           : SentenceEnds::kLineBreak;
    words_.ForEachWord(text, sentences, [&](const TextWord& word) {
      file_.Add(word.folded);
      if (word.opens_sentence) sequences->EndFragment();
      sequences->AddWordAt(word.folded, word.begin, word.end);
    });
  }
}

}  // namespace keyw
