#include "platform/text_decoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <array>
#include <new>

#include "platform/failure.h"

namespace keyw {

namespace {

// The most labels a thread remembers; past it, it starts again (a tree whose pages
// declare thousands of different labels is a tree of nonsense labels).
constexpr size_t kMostLabels = 256;

// Labels are short names of letters, digits and a few marks ("windows-1251",
// "ISO_8859-5:1988", "x-mac-cyrillic"); anything else is not looked up.
bool IsPlainLabel(std::string_view label) {
  if (label.empty() || label.size() > 64) return false;
  for (const char c : label) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && c != '-' && c != '_' && c != '.' && c != ':' && c != '+' && c != '(' && c != ')') return false;
  }
  return true;
}

// Reads every byte sequence that is not valid in the page's encoding as U+FFFD and counts
// it. (ICU's own substitution writes U+001A for some single-byte encodings.)
void CountAndReplace(const void* context, UConverterToUnicodeArgs* args, const char* /*bytes*/, int32_t /*length*/,
                     UConverterCallbackReason reason, UErrorCode* status) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to replace
  ++*static_cast<size_t*>(const_cast<void*>(context));
  *status = U_ZERO_ERROR;
  static const UChar kReplacement = 0xFFFD;
  ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, status);
}

}  // namespace

TextDecoder::~TextDecoder() {
  for (auto& [name, converter] : converters_) ucnv_close(converter);
  if (utf8_ != nullptr) ucnv_close(utf8_);
}

std::string TextDecoder::EncodingName(std::string_view label) {
  if (!IsPlainLabel(label)) return {};
  if (const auto found = names_.find(label); found != names_.end()) return found->second;
  std::string name;
  UErrorCode status = U_ZERO_ERROR;
  const std::string wanted(label);
  UConverter* converter = ucnv_open(wanted.c_str(), &status);
  if (U_SUCCESS(status) && converter != nullptr) {
    const char* canonical = ucnv_getName(converter, &status);
    if (U_SUCCESS(status) && canonical != nullptr) {
      name = canonical;
      for (const char* standard : {"MIME", "IANA"}) {
        UErrorCode standard_status = U_ZERO_ERROR;
        const char* shown = ucnv_getStandardName(canonical, standard, &standard_status);
        if (U_SUCCESS(standard_status) && shown != nullptr) {
          name = shown;
          break;
        }
      }
    }
  }
  if (converter != nullptr) ucnv_close(converter);
  if (names_.size() >= kMostLabels) names_.clear();
  names_.emplace(wanted, name);
  return name;
}

bool TextDecoder::IsAsciiCompatible(const std::string& name) {
  if (const auto found = ascii_compatible_.find(name); found != ascii_compatible_.end()) return found->second;
  // The bytes a declaration is made of, and every other printable ASCII byte.
  std::string ascii;
  for (char c = 0x20; c < 0x7F; ++c) ascii += c;
  std::string decoded;
  const bool compatible = Decode(name, ascii, decoded) == 0 && decoded == ascii;
  ascii_compatible_.emplace(name, compatible);
  return compatible;
}

UConverter* TextDecoder::ConverterFor(const std::string& name) {
  if (const auto found = converters_.find(name); found != converters_.end()) return found->second;
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(name.c_str(), &status);
  if (U_FAILURE(status) || converter == nullptr) throw std::bad_alloc();
  converters_.emplace(name, converter);
  return converter;
}

size_t TextDecoder::Decode(const std::string& name, std::string_view bytes, std::string& out) {
  UConverter* source = ConverterFor(name);
  if (utf8_ == nullptr) {
    UErrorCode status = U_ZERO_ERROR;
    utf8_ = ucnv_open("UTF-8", &status);
    if (U_FAILURE(status) || utf8_ == nullptr) throw std::bad_alloc();
  }
  size_t replaced = 0;
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setToUCallBack(source, CountAndReplace, &replaced, nullptr, nullptr, &status);
  // Room for twice the bytes: a Cyrillic or Greek letter of one byte takes two in UTF-8,
  // a CJK character of two bytes three. The room grows by the bytes' size when a text
  // needs more (Thai, a single-byte encoding's symbols), rather than taking three times
  // a large page's size for every page.
  const size_t from = out.size();
  out.resize(from + bytes.size() * 2 + 64);
  char* target = out.data() + from;
  const char* next = bytes.data();
  std::array<UChar, 1024> pivot;
  UChar* pivot_source = pivot.data();
  UChar* pivot_target = pivot.data();
  bool reset = true;
  for (;;) {
    status = U_ZERO_ERROR;
    ucnv_convertEx(utf8_, source, &target, out.data() + out.size(), &next, bytes.data() + bytes.size(), pivot.data(),
                   &pivot_source, &pivot_target, pivot.data() + pivot.size(), reset, /*flush=*/true, &status);
    reset = false;
    if (status != U_BUFFER_OVERFLOW_ERROR) break;
    const size_t written = static_cast<size_t>(target - out.data());
    out.resize(out.size() + bytes.size() + 64);
    target = out.data() + written;
  }
  out.resize(static_cast<size_t>(target - out.data()));
  UErrorCode unset = U_ZERO_ERROR;
  ucnv_setToUCallBack(source, UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &unset);
  if (U_FAILURE(status)) throw Failure("Cannot decode " + name + ": " + u_errorName(status));
  return replaced;
}

}  // namespace keyw
