// ICU collation behind the Collator seam.
#include "platform/collation.h"

#include <unicode/ucol.h>
#include <unicode/uset.h>

#include <cstdlib>

#include "platform/code_page.h"
#include "platform/failure.h"

namespace keyw {

struct Collator::Impl {
  UCollator* coll = nullptr;
  mutable std::u16string a16, b16;  // scratch, reused between calls
  ~Impl() {
    if (coll != nullptr) ucol_close(coll);
  }
};

namespace {

// In the root order every printable ASCII character has a primary weight of its own but
// for the two cases of a letter, none is ignorable and none takes part in a contraction;
// a tailoring that names no ASCII character leaves that so.
bool TailoringSparesAscii(const UCollator* coll) {
  UErrorCode status = U_ZERO_ERROR;
  USet* tailored = ucol_getTailoredSet(coll, &status);
  if (U_FAILURE(status) || tailored == nullptr) return false;
  bool spares = true;
  for (UChar32 c = 0; c < 0x80 && spares; ++c) spares = !uset_contains(tailored, c);
  uset_close(tailored);
  return spares;
}

}  // namespace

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
  ascii_case_folds_exactly_ = TailoringSparesAscii(impl_->coll);
}

Collator::Collator(std::unique_ptr<Impl> impl, const CodePage& code_page)
    : impl_(std::move(impl)), code_page_(code_page), ascii_case_folds_exactly_(TailoringSparesAscii(impl_->coll)) {}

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
  return std::unique_ptr<Collator>(new Collator(std::move(impl), code_page_));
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
  impl_->a16.clear();
  code_page_.AppendUtf16(text, impl_->a16);
  const auto* src = reinterpret_cast<const UChar*>(impl_->a16.data());
  const auto len = static_cast<int32_t>(impl_->a16.size());
  if (key.size() < 64) key.resize(64);
  int32_t need = ucol_getSortKey(impl_->coll, src, len, reinterpret_cast<uint8_t*>(key.data()),
                                 static_cast<int32_t>(key.size()));
  if (need > static_cast<int32_t>(key.size())) {
    key.resize(static_cast<size_t>(need));
    need = ucol_getSortKey(impl_->coll, src, len, reinterpret_cast<uint8_t*>(key.data()),
                           static_cast<int32_t>(key.size()));
  }
  key.resize(need > 0 ? static_cast<size_t>(need - 1) : 0);  // less the final zero byte
}

}  // namespace keyw
