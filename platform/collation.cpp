// ICU collation behind the Collator seam.
#include "platform/collation.h"

#include <unicode/ucol.h>
#include <unicode/uset.h>
#include <unicode/uvernum.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "platform/code_page.h"
#include "platform/seeded_hash.h"
#include "platform/failure.h"

namespace keyw {

// Hashes std::string and std::string_view alike, so that a view finds a stored string.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

// Texts remembered with a value each (a sort key, a class number): each text with its
// value in one record, the records back to back in one buffer, found through 8-byte
// slots of 32 hash bits and the record's place. A look-up of a text seen before touches
// one slot and one record.
class TextRecords {
 public:
  // Everything goes once this many texts, or this many bytes of records, are held.
  static constexpr size_t kBytes = size_t{64} << 20;

  // The value of text, or a null view when it has not been seen.
  std::string_view Find(std::string_view text, uint64_t hash) const {
    if (slots_.empty()) return {};
    const auto tag = static_cast<uint32_t>(hash >> 32);
    const size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot& slot = slots_[at];
      if (slot.record_plus_one == 0) return {};
      if (slot.tag != tag) continue;
      const char* record = records_.data() + slot.record_plus_one - 1;
      uint32_t lengths[2];
      std::memcpy(lengths, record, sizeof lengths);
      if (lengths[0] == text.size() && std::memcmp(record + sizeof lengths, text.data(), text.size()) == 0) {
        return {record + sizeof lengths + lengths[0], lengths[1]};
      }
    }
  }
  // Adds text with its value (text not held yet) and returns the value as held.
  std::string_view Add(std::string_view text, uint64_t hash, std::string_view key) {
    if (records_.size() + text.size() + key.size() + 8 > kBytes) clear();
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    const size_t offset = records_.size();
    const uint32_t lengths[2] = {static_cast<uint32_t>(text.size()), static_cast<uint32_t>(key.size())};
    records_.append(reinterpret_cast<const char*>(lengths), sizeof lengths);
    records_.append(text);
    records_.append(key);
    Place(slots_, Slot{static_cast<uint32_t>(hash >> 32), static_cast<uint32_t>(offset + 1)}, hash);
    ++count_;
    return {records_.data() + offset + sizeof lengths + text.size(), key.size()};
  }
  // Starts fetching the slot where a look-up of hash begins. Always inlined: GCC takes a
  // function whose one effect is a prefetch for one without effects, and drops its calls.
  [[gnu::always_inline]] void Prefetch(uint64_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
  }
  size_t size() const { return count_; }
  void clear() {
    slots_.clear();
    records_.clear();
    count_ = 0;
  }

 private:
  struct Slot {
    uint32_t tag;              // the hash's top 32 bits
    uint32_t record_plus_one;  // 0: empty
  };
  static void Place(std::vector<Slot>& slots, Slot slot, uint64_t hash) {
    const size_t mask = slots.size() - 1;
    size_t at = hash & mask;
    while (slots[at].record_plus_one != 0) at = (at + 1) & mask;
    slots[at] = slot;
  }
  void Grow() {
    std::vector<Slot> slots(slots_.empty() ? 1024 : slots_.size() * 2, Slot{0, 0});
    // The low bits that place a slot are not kept in it: the text is hashed again.
    for (const Slot& slot : slots_) {
      if (slot.record_plus_one == 0) continue;
      const char* record = records_.data() + slot.record_plus_one - 1;
      uint32_t text_length;
      std::memcpy(&text_length, record, sizeof text_length);
      Place(slots, slot, SeededHash(std::string_view(record + 8, text_length)));
    }
    slots_.swap(slots);
  }

  std::vector<Slot> slots_;
  std::string records_;  // per text: its length and its value's (4 bytes each), the text, the value
  size_t count_ = 0;
};

namespace {

// The ICU sort key of a UTF-16 text, less its final zero byte.
void IcuSortKey(const UCollator* coll, std::u16string_view text, std::string& key) {
  const auto* src = reinterpret_cast<const UChar*>(text.data());
  const auto len = static_cast<int32_t>(text.size());
  if (key.size() < 64) key.resize(64);
  int32_t need = ucol_getSortKey(coll, src, len, reinterpret_cast<uint8_t*>(key.data()),
                                 static_cast<int32_t>(key.size()));
  if (need > static_cast<int32_t>(key.size())) {
    key.resize(static_cast<size_t>(need));
    need = ucol_getSortKey(coll, src, len, reinterpret_cast<uint8_t*>(key.data()),
                           static_cast<int32_t>(key.size()));
  }
  key.resize(need > 0 ? static_cast<size_t>(need - 1) : 0);
}

// Sort keys of plain ASCII words made without ICU, byte for byte as ICU makes them.
// In most collations an ASCII letter or digit is one collation element of a one-byte
// primary weight, with the same weights as every other such character at the levels
// after the first; and no contraction or context rule joins them. Then the key of a word
// of such characters is their primary bytes one after the other, followed by what
// follows the primaries in the key of any one of them repeated as many times. Which
// characters qualify is learnt from the collator itself: the ICU key of each and of each
// pair of them is made and taken apart, and the tailoring's characters are read, so a
// tailoring such as Czech "ch" or Danish "aa" leaves its letters to ICU.
class AsciiWordKeys {
 public:
  // Words longer than this are left to ICU.
  static constexpr size_t kLongestWord = 64;

  void Learn(const UCollator* coll, const CodePage& code_page) {
    TakeCandidates(coll, code_page);
    DropTailored(coll);
    if (!TakeTails(coll) || !PairsComeOutAsMade(coll)) primary_.fill(0);
  }

  // Replaces key with text's sort key, when text is a word of such characters no longer
  // than kLongestWord; returns false and leaves key undefined otherwise.
  bool Make(std::string_view text, std::string& key) const {
    const size_t n = text.size();
    if (n == 0 || n >= tails_.size()) return false;
    key.resize(n);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t p = primary_[static_cast<unsigned char>(text[i])];
      if (p == 0) return false;
      key[i] = static_cast<char>(p);
    }
    key.append(tails_[n]);
    return true;
  }

 private:
  // The candidates: the letters and digits that stand for themselves in the code page and
  // weigh one primary byte each, followed by the same tail as the first of them.
  void TakeCandidates(const UCollator* coll, const CodePage& code_page) {
    std::u16string text;
    std::string key, tail;
    for (int c = 0; c < 128; ++c) {
      if (!(('0' <= c && c <= '9') || ('A' <= c && c <= 'Z') || ('a' <= c && c <= 'z'))) continue;
      const char byte = static_cast<char>(c);
      text.clear();
      code_page.AppendUtf16(std::string_view(&byte, 1), text);
      if (text.size() != 1 || text[0] != c) continue;
      IcuSortKey(coll, text, key);
      if (key.size() < 2 || static_cast<unsigned char>(key[0]) <= 2 || key[1] != '\x01') continue;
      if (tail.empty()) tail = key.substr(1);
      if (key.compare(1, std::string::npos, tail) == 0) primary_[static_cast<size_t>(c)] = static_cast<uint8_t>(key[0]);
    }
  }

  // A contraction or context rule made of candidates only could meet in a word. The root
  // collation has none (a test holds ICU to that: reading all of its contractions takes
  // 10-60 ms, too long for every collator made), so only the tailoring's own characters
  // and strings are read; a tailored candidate is left to ICU too.
  void DropTailored(const UCollator* coll) {
    UErrorCode status = U_ZERO_ERROR;
    USet* tailored = ucol_getTailoredSet(coll, &status);
    if (U_FAILURE(status)) {
      primary_.fill(0);
      if (tailored != nullptr) uset_close(tailored);
      return;
    }
    std::u16string item(64, u'\0');
    for (int32_t i = 0, n = uset_getItemCount(tailored); i < n; ++i) {
      UChar32 start, end;
      const int32_t length = uset_getItem(tailored, i, &start, &end, reinterpret_cast<UChar*>(item.data()),
                                          static_cast<int32_t>(item.size()), &status);
      if (U_FAILURE(status)) {
        primary_.fill(0);
        break;
      }
      if (length == 0) {  // a range of characters
        for (UChar32 c = start; c <= end && c < 128; ++c) primary_[static_cast<size_t>(c)] = 0;
        continue;
      }
      const std::u16string_view text(item.data(), static_cast<size_t>(length));
      if (std::all_of(text.begin(), text.end(), [&](char16_t c) { return c < 128 && primary_[c] != 0; })) {
        for (char16_t c : text) primary_[c] = 0;
      }
    }
    uset_close(tailored);
  }

  // The tails of words of each length, from words of the first candidate left repeated;
  // false when there is none.
  bool TakeTails(const UCollator* coll) {
    const auto kept = std::find_if(primary_.begin(), primary_.end(), [](uint8_t p) { return p != 0; });
    if (kept == primary_.end()) return false;
    const auto first = static_cast<char16_t>(kept - primary_.begin());
    std::u16string text;
    std::string key;
    tails_.assign(1, std::string());
    for (size_t length = 1; length <= kLongestWord; ++length) {
      text.assign(length, first);
      IcuSortKey(coll, text, key);
      if (key.size() <= length || key[length] != '\x01' ||
          key.find_first_not_of(static_cast<char>(*kept)) != length) {
        break;
      }
      tails_.push_back(key.substr(length));
    }
    return tails_.size() > 1;
  }

  // Whether the key of every pair of candidates comes out as Make makes it; if one does
  // not, none is trusted.
  bool PairsComeOutAsMade(const UCollator* coll) const {
    std::u16string text;
    std::string key, made;
    for (int a = 0; a < 128; ++a) {
      for (int b = 0; b < 128 && primary_[static_cast<size_t>(a)] != 0; ++b) {
        if (primary_[static_cast<size_t>(b)] == 0) continue;
        text = {static_cast<char16_t>(a), static_cast<char16_t>(b)};
        IcuSortKey(coll, text, key);
        const char ab[2] = {static_cast<char>(a), static_cast<char>(b)};
        if (!Make(std::string_view(ab, 2), made) || made != key) return false;
      }
    }
    return true;
  }

  std::array<uint8_t, 256> primary_{};  // by byte; 0: left to ICU
  std::vector<std::string> tails_;      // by word length: what follows the primary weights
};

}  // namespace

struct Collator::Impl {
  UCollator* coll = nullptr;
  AsciiWordKeys ascii_keys;
  mutable std::u16string a16, b16;  // scratch, reused between calls
  mutable std::string key;
  mutable TextRecords class_of_text;   // values: class numbers, 4 bytes each
  mutable TextRecords remembered_keys;  // values: sort keys
  mutable std::vector<uint64_t> hashes;  // scratch of AppendRememberedSortKeys
  mutable std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>> class_of_key;
  ~Impl() {
    if (coll != nullptr) ucol_close(coll);
  }
};

std::string Collator::LocaleFromEnvironment() {
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      locale = value;
      break;
    }
  }
  const size_t cut = locale.find_first_of(".@");
  if (cut != std::string::npos) locale.resize(cut);
  if (locale == "C" || locale == "POSIX") locale.clear();
  return locale;
}

Collator::Collator(const std::string& locale, const CodePage& code_page)
    : impl_(std::make_unique<Impl>()), code_page_(code_page) {
  UErrorCode status = U_ZERO_ERROR;
  impl_->coll = ucol_open(locale.c_str(), &status);
  if (U_FAILURE(status)) throw Failure("Cannot open the collation of locale \"" + locale + "\"");
  ucol_setAttribute(impl_->coll, UCOL_STRENGTH, UCOL_SECONDARY, &status);
  ucol_setAttribute(impl_->coll, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
  ucol_setAttribute(impl_->coll, UCOL_NORMALIZATION_MODE, UCOL_OFF, &status);
  if (U_FAILURE(status)) throw Failure("Cannot set up the collation of locale \"" + locale + "\"");
  impl_->ascii_keys.Learn(impl_->coll, code_page);
}

Collator::Collator(std::unique_ptr<Impl> impl, const CodePage& code_page)
    : impl_(std::move(impl)), code_page_(code_page) {}

Collator::~Collator() = default;

const Collator& Collator::Current() {
  static const Collator* current = new Collator(LocaleFromEnvironment(), CodePage::Current());
  return *current;
}

std::unique_ptr<Collator> Collator::Clone() const {
  UErrorCode status = U_ZERO_ERROR;
  auto impl = std::make_unique<Impl>();
  impl->coll = ucol_clone(impl_->coll, &status);
  if (U_FAILURE(status)) throw Failure("Cannot copy the collation");
  impl->ascii_keys = impl_->ascii_keys;
  return std::unique_ptr<Collator>(new Collator(std::move(impl), code_page_));
}

std::string Collator::KeysVersion() const {
  UVersionInfo version;
  ucol_getVersion(impl_->coll, version);
  std::string name = "icu " U_ICU_VERSION " collator";
  for (int i = 0; i < U_MAX_VERSION_LENGTH; ++i) name += (i == 0 ? " " : ".") + std::to_string(version[i]);
  return name;
}

int Collator::Compare(std::string_view a, std::string_view b) const {
  impl_->a16.clear();
  impl_->b16.clear();
  code_page_.AppendUtf16(a, impl_->a16);
  code_page_.AppendUtf16(b, impl_->b16);
  const UCollationResult r =
      ucol_strcoll(impl_->coll, reinterpret_cast<const UChar*>(impl_->a16.data()),
                   static_cast<int32_t>(impl_->a16.size()),
                   reinterpret_cast<const UChar*>(impl_->b16.data()),
                   static_cast<int32_t>(impl_->b16.size()));
  return r == UCOL_LESS ? -1 : r == UCOL_EQUAL ? 0 : 1;
}

void Collator::SortKey(std::string_view text, std::string& key) const {
  if (impl_->ascii_keys.Make(text, key)) return;
  impl_->a16.clear();
  code_page_.AppendUtf16(text, impl_->a16);
  IcuSortKey(impl_->coll, impl_->a16, key);
}

}  // namespace keyw

namespace keyw {

uint32_t Collator::EqualityClass(std::string_view text) const {
  const uint64_t hash = SeededHash(text);
  if (const std::string_view found = impl_->class_of_text.Find(text, hash); found.data() != nullptr) {
    uint32_t id;
    std::memcpy(&id, found.data(), sizeof id);
    return id;
  }
  SortKey(text, impl_->key);
  const auto [by_key, added] =
      impl_->class_of_key.try_emplace(impl_->key, static_cast<uint32_t>(impl_->class_of_key.size()));
  const uint32_t id = by_key->second;
  impl_->class_of_text.Add(text, hash, std::string_view(reinterpret_cast<const char*>(&id), sizeof id));
  return by_key->second;
}

void Collator::ForgetEqualityClassesOver(size_t texts) const {
  // The texts alone may have been let go already, when their bytes grew too many.
  if (impl_->class_of_text.size() <= texts && impl_->class_of_key.size() <= texts) return;
  impl_->class_of_text.clear();
  impl_->class_of_key.clear();
}

std::string_view Collator::RememberedSortKey(std::string_view text) const {
  return RememberedSortKey(text, SeededHash(text));
}

std::string_view Collator::RememberedSortKey(std::string_view text, uint64_t hash) const {
  if (const std::string_view key = impl_->remembered_keys.Find(text, hash); key.data() != nullptr) return key;
  if (impl_->remembered_keys.size() >= kRememberedSortKeys) impl_->remembered_keys.clear();
  SortKey(text, impl_->key);
  return impl_->remembered_keys.Add(text, hash, impl_->key);
}

void Collator::AppendRememberedSortKeys(const std::vector<std::string_view>& texts, std::string& keys,
                                        std::vector<size_t>& ends) const {
  constexpr size_t kAhead = 8;
  std::vector<uint64_t>& hashes = impl_->hashes;
  hashes.resize(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) hashes[i] = SeededHash(texts[i]);
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i + kAhead < texts.size()) impl_->remembered_keys.Prefetch(hashes[i + kAhead]);
    keys.append(RememberedSortKey(texts[i], hashes[i]));
    ends.push_back(keys.size());
  }
}

}  // namespace keyw
