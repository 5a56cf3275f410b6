// Masks on arbitrary bytes. The input is a mask text, then file names, each after a NUL
// byte. SplitMasks must follow its three rules (";" becomes a line break, the whole text
// is trimmed, the line list splits it), and a mask set must answer every name as a
// whole-name wildcard match of the masks in order would, including the failure of a
// blank mask reached before any match. In UTF-8 and in Windows-1251.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/line_list.h"
#include "fuzz_check.h"
#include "platform/code_page.h"
#include "platform/failure.h"
#include "reference.h"
#include "search/masks.h"

namespace {

using keyw::fuzz::ExpectEqual;
namespace ref = keyw::reference;

constexpr size_t kMaxInput = 4096;

// "match", "no match" or "blank mask" for one name, by the reference.
std::string Expected(const ref::Lines& masks, std::string_view name, const keyw::CodePage& code_page) {
  const bool utf8 = code_page.IsUtf8();
  const std::vector<std::string> upper_name = ref::Chars(utf8, code_page.ToUpper(name));
  for (const std::string& mask : masks) {
    if (mask.empty()) return "blank mask";
    if (ref::WildcardMatch(ref::Chars(utf8, code_page.ToUpper(mask)), upper_name)) return "match";
  }
  return masks.empty() ? "match" : "no match";
}

std::string Actual(const keyw::MaskSet& set, std::string_view name) {
  try {
    return set.Matches(name) ? "match" : "no match";
  } catch (const keyw::Failure& failure) {
    if (std::string_view(failure.what()) != "Search string cannot be blank") {
      keyw::fuzz::Fail(std::string("unexpected failure: ") + failure.what());
    }
    return "blank mask";
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const std::string_view mask_text = input.substr(0, nul);
  std::vector<std::string_view> names;
  for (size_t at = nul; at != std::string_view::npos && at < input.size();) {
    const size_t next = input.find('\0', at + 1);
    const std::string_view name = input.substr(at + 1, next == std::string_view::npos ? next : next - at - 1);
    if (!name.empty()) names.push_back(name);  // no file has an empty name
    at = next;
  }

  const keyw::LineList masks = keyw::SplitMasks(mask_text);
  ref::Lines entries;
  for (size_t i = 0; i < masks.Count(); ++i) entries.emplace_back(masks[i]);
  const ref::Lines expected_masks = ref::SplitMasks(mask_text);
  ExpectEqual(entries, expected_masks, "SplitMasks");

  static const std::unique_ptr<keyw::CodePage> code_pages[] = {keyw::CodePage::ForName("UTF-8"),
                                                               keyw::CodePage::ForName("CP1251")};
  for (const auto& code_page : code_pages) {
    const keyw::MaskSet set(masks, *code_page);
    for (const std::string_view name : names) {
      ExpectEqual(Actual(set, name), Expected(expected_masks, name, *code_page),
                  ("masks " + keyw::fuzz::Printable(expected_masks) + " on the name " + keyw::fuzz::Printable(name) +
                   " in " + code_page->Name())
                      .c_str());
    }
  }
  return 0;
}
