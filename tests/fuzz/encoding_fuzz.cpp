// Pages of arbitrary bytes decoded for their visible words as --encoding auto decodes
// them: the prescan of their first bytes, the labels they name looked up, ICU's
// converters. Nothing may crash, hang or read past the bytes; the text is always
// well-formed UTF-8; the prescan sees nothing past the first 1,024 bytes; a page
// read as UTF-8 without a replacement is its own bytes (less a byte order mark).
//
// The first byte chooses how the rest is read: bit 0 as a plain text (*.txt), bits 1 to
// 3 the charset its transport names, if any.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/encoding_prescan.h"
#include "corpus/page_encoding.h"
#include "fuzz_check.h"
#include "platform/code_page.h"

namespace {

using keyw::fuzz::ExpectEqual;
using keyw::fuzz::Fail;

constexpr size_t kMaxInput = 1 << 16;
constexpr std::string_view kCharsets[] = {"", "", "windows-1251", "koi8-r", "utf-16", "x-klingon", "shift_jis",
                                          "iso-2022-jp"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > kMaxInput) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const bool plain_text = (data[0] & 1) != 0;
  const std::string_view charset = kCharsets[(data[0] >> 1) & 7];
  const std::string_view page = input.substr(1);

  static keyw::PageDecoder decoder(keyw::CodePage::Utf8(), keyw::EncodingChoice{});
  std::string scratch;
  const std::string_view text = decoder.Decode(page, charset, plain_text, scratch);
  if (!keyw::IsValidUtf8(text)) Fail("the text is not UTF-8: " + keyw::fuzz::Printable(text));
  const keyw::PageDecoding& decoding = decoder.Decoding();
  if (decoding.encoding == "UTF-8" && decoding.replaced == 0) {
    const std::string_view body = page.starts_with("\xEF\xBB\xBF") ? page.substr(3) : page;
    ExpectEqual(std::string(text), std::string(body), "a UTF-8 page read as UTF-8");
  }

  const auto usable = [](std::string_view label) { return label != "x-klingon"; };
  const keyw::PrescannedEncoding whole = keyw::PrescanEncoding(page, usable);
  const keyw::PrescannedEncoding first = keyw::PrescanEncoding(page.substr(0, keyw::kPrescanBytes), usable);
  ExpectEqual(whole.label.value_or("(none)"), first.label.value_or("(none)"), "the prescan past 1,024 bytes");
  return 0;
}
