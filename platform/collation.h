// Locale-aware comparison with letter case ignored, as the word counter orders its
// count entries: an ICU collator for the user's collation locale at secondary strength
// (case ignored), alternate handling non-ignorable (punctuation such as "<" counts and
// sorts before digits and letters), normalisation off. Two texts are duplicates exactly
// when Compare() returns 0, which is exactly when their sort keys are equal.
//
// A Collator may be used from one thread at a time; Clone() gives another thread its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace keyw {

class CodePage;

class Collator {
 public:
  // The collation locale of the environment: the first set of LC_ALL, LC_COLLATE,
  // LANG, less its ".charset" and "@modifier"; "" (ICU's root order) when unset, C or
  // POSIX.
  static std::string LocaleFromEnvironment();

  // A collator for an ICU locale name ("" = root) reading texts in code_page, which must
  // outlive it. Throws Failure when ICU cannot open one.
  Collator(const std::string& locale, const CodePage& code_page);
  ~Collator();
  Collator(const Collator&) = delete;
  Collator& operator=(const Collator&) = delete;

  // The collator of the user's locale and code page, made once.
  static const Collator& Current();

  std::unique_ptr<Collator> Clone() const;

  // A number that two texts share exactly when Compare() finds them equal. Each text and
  // each sort key seen is remembered, so a text seen before costs one look-up; the
  // numbers stay the same until ForgetEqualityClasses().
  uint32_t EqualityClass(std::string_view text) const;
  // Forgets the remembered texts and their numbers once more than `texts` are held.
  void ForgetEqualityClassesOver(size_t texts) const;

  // Negative, zero or positive as a orders before, equal to or after b.
  int Compare(std::string_view a, std::string_view b) const;

  // Replaces key with the sort key of text; keys compare with memcmp (std::string's
  // operator<) as the texts compare.
  void SortKey(std::string_view text, std::string& key) const;
  // Names the collation rules and data behind the sort keys, such as "icu 72.1 collator
  // 153.120.49.132": two collators of the same name make the same key of every text.
  std::string KeysVersion() const;

  // The sort key of text, remembered: a text seen before costs one look-up. The view
  // stays valid until the next call of this collator. Up to kRememberedSortKeys texts
  // are held; then they are forgotten and gathered anew.
  std::string_view RememberedSortKey(std::string_view text) const;
  // The remembered sort keys of texts, appended to keys back to back, with the end of
  // each in ends. Many texts at once let the look-ups overlap their waits for memory.
  void AppendRememberedSortKeys(const std::vector<std::string_view>& texts, std::string& keys,
                                std::vector<size_t>& ends) const;
  static constexpr size_t kRememberedSortKeys = size_t{1} << 18;

 private:
  std::string_view RememberedSortKey(std::string_view text, uint64_t hash) const;
  struct Impl;
  Collator(std::unique_ptr<Impl> impl, const CodePage& code_page);

  std::unique_ptr<Impl> impl_;
  const CodePage& code_page_;
};

}  // namespace keyw
