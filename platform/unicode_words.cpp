// ICU's word breaks and case folding behind the UnicodeWords seam.
#include "platform/unicode_words.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/ubrk.h>
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include "platform/failure.h"

namespace keyw {

struct UnicodeWords::Impl {
  std::unique_ptr<icu::BreakIterator> breaks;
  UCaseMap* case_map = nullptr;
  bool turkic = false;
  std::string folded;

  ~Impl() {
    if (case_map != nullptr) ucasemap_close(case_map);
  }

  // The folded word, in folded; most words are ASCII, which fold byte by byte (but for
  // the Turkic capital I, whose folding there is the dotless i).
  std::string_view Fold(std::string_view word) {
    bool ascii = true;
    for (const char c : word) {
      if (static_cast<unsigned char>(c) >= 0x80 || (turkic && c == 'I')) {
        ascii = false;
        break;
      }
    }
    if (ascii) {
      folded.assign(word);
      for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
      }
      return folded;
    }
    // Folding may lengthen a word ("ß" -> "ss", "ŉ" -> "ʼn"): three times is room enough
    // for any, and a second try takes the length ICU asks for.
    folded.resize(word.size() * 3 + 4);
    for (int attempt = 0; attempt < 2; ++attempt) {
      UErrorCode status = U_ZERO_ERROR;
      const int32_t length = ucasemap_utf8FoldCase(case_map, folded.data(), static_cast<int32_t>(folded.size()),
                                                   word.data(), static_cast<int32_t>(word.size()), &status);
      if (status == U_BUFFER_OVERFLOW_ERROR) {
        folded.resize(static_cast<size_t>(length));
        continue;
      }
      if (U_FAILURE(status)) break;
      folded.resize(static_cast<size_t>(length));
      return folded;
    }
    folded.assign(word);  // ICU cannot fold it: the word counts as it is
    return folded;
  }
};

UnicodeWords::UnicodeWords(const std::string& locale) : impl_(std::make_unique<Impl>()) {
  const icu::Locale icu_locale(locale.c_str());
  UErrorCode status = U_ZERO_ERROR;
  impl_->breaks.reset(icu::BreakIterator::createWordInstance(icu_locale, status));
  if (U_FAILURE(status) || !impl_->breaks) {
    throw Failure("Cannot open ICU's word rules for locale \"" + locale + "\": " + u_errorName(status));
  }
  const std::string_view language = icu_locale.getLanguage();
  impl_->turkic = language == "tr" || language == "az";
  status = U_ZERO_ERROR;
  impl_->case_map = ucasemap_open(locale.c_str(), impl_->turkic ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT,
                                  &status);
  if (U_FAILURE(status)) throw Failure("Cannot open ICU's case folding: " + std::string(u_errorName(status)));
}

UnicodeWords::~UnicodeWords() = default;

long long UnicodeWords::ForEachWord(std::string_view utf8, const std::function<void(std::string_view)>& on_word) {
  if (utf8.empty()) return 0;
  UErrorCode status = U_ZERO_ERROR;
  UText text = UTEXT_INITIALIZER;
  utext_openUTF8(&text, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
  if (U_FAILURE(status)) throw Failure("Cannot read a text for its words: " + std::string(u_errorName(status)));
  icu::BreakIterator& breaks = *impl_->breaks;
  breaks.setText(&text, status);
  if (U_FAILURE(status)) {
    utext_close(&text);
    throw Failure("Cannot read a text for its words: " + std::string(u_errorName(status)));
  }
  long long words = 0;
  // On UTF-8 text the iterator's positions are byte offsets.
  int32_t start = breaks.first();
  for (int32_t end = breaks.next(); end != icu::BreakIterator::DONE; start = end, end = breaks.next()) {
    // Numbers, letters, kana and ideographs have a status of their own; a segment of
    // spaces, punctuation or symbols has none.
    if (breaks.getRuleStatus() < UBRK_WORD_NONE_LIMIT) continue;
    ++words;
    on_word(impl_->Fold(utf8.substr(static_cast<size_t>(start), static_cast<size_t>(end - start))));
  }
  // The iterator keeps a pointer to the text: it is pointed at nothing before the text goes.
  UText empty = UTEXT_INITIALIZER;
  status = U_ZERO_ERROR;
  utext_openUTF8(&empty, "", 0, &status);
  breaks.setText(&empty, status);
  utext_close(&text);
  return words;
}

std::string UnicodeWords::Fold(std::string_view utf8) { return std::string(impl_->Fold(utf8)); }

}  // namespace keyw
