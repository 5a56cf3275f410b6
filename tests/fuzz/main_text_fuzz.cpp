// The main text on arbitrary bytes: the layout's text is the visible text exactly, its
// elements and runs hang together (a parent before its children, each element's runs
// inside its parent's, runs in order over the text), and the main text is made of the
// visible text's own characters in their order (blanks and line breaks aside), for any
// markup in error.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/main_text.h"
#include "analysis/page_blocks.h"
#include "analysis/visible_text.h"
#include "fuzz_check.h"

namespace {

using keyw::fuzz::ExpectEqual;
using keyw::fuzz::Fail;

constexpr size_t kMaxInput = 1 << 16;

bool IsBlank(char c) { return c == ' ' || c == '\n'; }

// Whether the characters of part, blanks aside, come in whole in their order.
bool IsSubsequence(std::string_view part, std::string_view whole) {
  size_t at = 0;
  for (const char c : part) {
    if (IsBlank(c)) continue;
    while (at < whole.size() && whole[at] != c) ++at;
    if (at == whole.size()) return false;
    ++at;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  std::string visible;
  keyw::AppendVisibleText(page, visible);
  keyw::PageLayout layout;
  std::string main_text = "kept";
  keyw::AppendMainText(page, layout, main_text);
  ExpectEqual(layout.text, visible, "the layout's text");
  if (!main_text.starts_with("kept")) Fail("the main text did not append");
  if (!IsSubsequence(std::string_view(main_text).substr(4), visible)) {
    Fail("the main text is not made of the visible text: " + keyw::fuzz::Printable(main_text));
  }
  for (size_t r = 0; r < layout.runs.size(); ++r) {
    if (layout.runs[r].begin > layout.RunEnd(r)) Fail("a run ends before it begins");
    if (layout.runs[r].element >= layout.elements.size()) Fail("a run of no element");
  }
  const auto& elements = layout.elements;
  if (elements.empty() || elements[0].end_run != layout.runs.size()) Fail("the root does not hold every run");
  for (size_t i = 1; i < elements.size(); ++i) {
    const keyw::PageElement& element = elements[i];
    if (element.parent >= i) Fail("a parent after its child");
    const keyw::PageElement& parent = elements[element.parent];
    if (element.first_run > element.end_run || element.first_run < parent.first_run ||
        element.end_run > parent.end_run) {
      Fail("an element's runs outside its parent's");
    }
  }
  return 0;
}
