// ICU's word breaks and case folding behind the UnicodeWords seam.
#include "platform/unicode_words.h"

#include <cstdint>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/ubrk.h>
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unicode/utext.h>

#include "platform/failure.h"

namespace keyw {

struct UnicodeWords::Impl {
  std::unique_ptr<icu::BreakIterator> breaks;
  UCaseMap* case_map = nullptr;
  bool turkic = false;
  std::string folded;
  std::string locale;
  std::unique_ptr<icu::BreakIterator> sentences;  // opened when first asked for
  std::string joined;  // a plain text as its sentences are read

  // ICU's sentence breaks for the locale, with its abbreviations (ss=standard) where ICU
  // knows them for the language.
  icu::BreakIterator& SentenceBreaks() {
    if (sentences) return *sentences;
    icu::Locale with_abbreviations(locale.c_str());
    UErrorCode status = U_ZERO_ERROR;
    with_abbreviations.setKeywordValue("ss", "standard", status);
    if (U_FAILURE(status)) with_abbreviations = icu::Locale(locale.c_str());
    status = U_ZERO_ERROR;
    sentences.reset(icu::BreakIterator::createSentenceInstance(with_abbreviations, status));
    if (U_FAILURE(status) || !sentences) {
      sentences.reset();
      throw Failure("Cannot open ICU's sentence rules for locale \"" + locale + "\": " + u_errorName(status));
    }
    return *sentences;
  }

  ~Impl() {
    if (case_map != nullptr) ucasemap_close(case_map);
  }

  // The words of one piece of a text (of fewer bytes than ICU's limit), which begins at
  // offset in the text; for_sentences is the piece as the sentences are read. cut: the
  // piece follows another, and its first word opens a sentence.
  long long PieceWords(std::string_view utf8, std::string_view for_sentences, size_t offset, SentenceEnds sentences,
                       bool& cut, const std::function<void(const TextWord&)>& on_word);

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
  impl_->locale = locale;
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

namespace {

// A text as an iterator reads it. An iterator keeps its own copy of the text, which still
// points at the text's bytes: it is pointed at an empty text before they go. setText
// copies what it is given, so every text opened here is closed here.
class IteratorText {
 public:
  IteratorText() = default;
  IteratorText(const IteratorText&) = delete;
  IteratorText& operator=(const IteratorText&) = delete;
  ~IteratorText() {
    if (iterator_ != nullptr) {
      UText empty = UTEXT_INITIALIZER;
      UErrorCode status = U_ZERO_ERROR;
      utext_openUTF8(&empty, "", 0, &status);
      iterator_->setText(&empty, status);
      utext_close(&empty);
    }
    utext_close(&text_);
  }

  void Attach(icu::BreakIterator& iterator, std::string_view utf8) {
    UErrorCode status = U_ZERO_ERROR;
    utext_openUTF8(&text_, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
    if (U_SUCCESS(status)) {
      iterator.setText(&text_, status);
      iterator_ = &iterator;
    }
    if (U_FAILURE(status)) {
      throw Failure("ICU cannot read the text for its words (" + std::string(u_errorName(status)) + ")");
    }
  }

 private:
  UText text_ = UTEXT_INITIALIZER;
  icu::BreakIterator* iterator_ = nullptr;
};

// A plain text's line breaks that end no paragraph, made blanks of the same length, so
// that a text wrapped at a width keeps its sentences whole: a run of blanks holding one
// line break (CR LF, CR or LF) is made all blanks; one holding two or more, a blank line,
// stays.
void JoinWrappedLines(std::string_view text, std::string& out) {
  out.assign(text);
  size_t i = 0;
  while (i < out.size()) {
    const char c = out[i];
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
      ++i;
      continue;
    }
    const size_t run = i;
    int line_breaks = 0;
    for (; i < out.size(); ++i) {
      if (out[i] == '\n' || (out[i] == '\r' && (i + 1 == out.size() || out[i + 1] != '\n'))) {
        ++line_breaks;
      } else if (out[i] != ' ' && out[i] != '\t' && out[i] != '\r') {
        break;
      }
    }
    if (line_breaks == 1) {
      for (size_t k = run; k < i; ++k) {
        if (out[k] == '\r' || out[k] == '\n') out[k] = ' ';
      }
    }
  }
}

// ICU's iterators take a text of at most 2^31 - 1 bytes; a longer one is read in pieces
// of at most this many.
constexpr size_t kPieceBytes = size_t{1} << 30;
size_t piece_bytes = kPieceBytes;

// Where the piece of text that starts at start ends: the whole rest when it is short
// enough, else just after the last line feed the piece may hold. The rules break words
// and sentences after every line feed whatever stands around it (UAX #29 WB3a, SB4; ICU
// suppresses no sentence break after an abbreviation there), so the words and sentences
// of the pieces are those of the whole text.
size_t PieceEnd(std::string_view text, size_t start) {
  if (text.size() - start <= piece_bytes) return text.size();
  const size_t line_feed = text.rfind('\n', start + piece_bytes - 1);
  if (line_feed == std::string_view::npos || line_feed < start) {
    throw Failure("the text runs for more than " + std::to_string(piece_bytes) +
                  " bytes without a line break, more than its words are read in at a time");
  }
  return line_feed + 1;
}

// Whether a segment holds a code point of general category L (letter) or N (number).
bool HasLetterOrDigit(std::string_view segment) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(segment.data());
  const auto length = static_cast<int32_t>(segment.size());
  for (int32_t i = 0; i < length;) {
    if (bytes[i] < 0x80) {
      const char c = static_cast<char>(bytes[i++]);
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
      continue;
    }
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0) return true;
  }
  return false;
}

}  // namespace

long long UnicodeWords::Impl::PieceWords(std::string_view utf8, std::string_view for_sentences, size_t offset,
                                        SentenceEnds sentences, bool& cut,
                                        const std::function<void(const TextWord&)>& on_word) {
  IteratorText text;
  text.Attach(*breaks, utf8);
  icu::BreakIterator* sentence_breaks = nullptr;
  IteratorText sentence_text;
  if (sentences != SentenceEnds::kNone) {
    sentence_breaks = &SentenceBreaks();
    sentence_text.Attach(*sentence_breaks, for_sentences);
    sentence_breaks->first();
  }
  // On UTF-8 text the iterators' positions are byte offsets.
  auto next_sentence_end = [&] {
    const int32_t end = sentence_breaks->next();
    return end == icu::BreakIterator::DONE ? SIZE_MAX : static_cast<size_t>(end);
  };
  size_t sentence_end = sentence_breaks != nullptr ? next_sentence_end() : SIZE_MAX;
  long long words = 0;
  int32_t start = breaks->first();
  for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; start = end, end = breaks->next()) {
    // Numbers, letters, kana and ideographs have a status of their own; a segment of
    // spaces, punctuation or symbols has none.
    if (breaks->getRuleStatus() < UBRK_WORD_NONE_LIMIT) continue;
    // ICU also gives letter status to segments of connectors, symbols and signs alone
    // ("_", "@" between letters, the circled letters): a word holds a letter or a digit.
    if (!HasLetterOrDigit(utf8.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)))) continue;
    ++words;
    TextWord word;
    word.begin = static_cast<size_t>(start);
    word.end = static_cast<size_t>(end);
    word.opens_sentence = cut;
    cut = false;
    while (sentence_end <= word.begin) {
      word.opens_sentence = true;
      sentence_end = next_sentence_end();
    }
    word.folded = Fold(utf8.substr(word.begin, word.end - word.begin));
    word.begin += offset;
    word.end += offset;
    on_word(word);
  }
  return words;
}

namespace testing_hooks {
void UnicodeWordsPieceBytes(size_t bytes) { piece_bytes = bytes == 0 ? kPieceBytes : bytes; }
}  // namespace testing_hooks

long long UnicodeWords::ForEachWord(std::string_view utf8, const std::function<void(std::string_view)>& on_word) {
  return ForEachWord(utf8, SentenceEnds::kNone, [&](const TextWord& word) { on_word(word.folded); });
}

long long UnicodeWords::ForEachWord(std::string_view utf8, SentenceEnds sentences,
                                    const std::function<void(const TextWord&)>& on_word) {
  if (utf8.empty()) return 0;
  std::string_view for_sentences = utf8;  // the same length, at the same places
  if (sentences == SentenceEnds::kBlankLine) {
    JoinWrappedLines(utf8, impl_->joined);
    for_sentences = impl_->joined;
  }
  long long words = 0;
  bool cut = false;  // a piece ended since the word before, and a sentence with it
  // Cut at a line feed that the sentences see too: a plain text's lone line breaks are
  // blanks to them.
  for (size_t start = 0, end = 0; start < utf8.size(); start = end, cut = sentences != SentenceEnds::kNone) {
    end = PieceEnd(for_sentences, start);
    words += impl_->PieceWords(utf8.substr(start, end - start), for_sentences.substr(start, end - start), start,
                               sentences, cut, on_word);
  }
  if (sentences == SentenceEnds::kBlankLine && impl_->joined.capacity() > (size_t{4} << 20)) {
    std::string().swap(impl_->joined);
  }
  return words;
}

std::string UnicodeWords::Fold(std::string_view utf8) { return std::string(impl_->Fold(utf8)); }

}  // namespace keyw
