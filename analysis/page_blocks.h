// A page laid out flat for finding its main text (analysis/main_text.h): its visible text
// (exactly as AppendVisibleText writes it), the elements that can hold or rule out text,
// in document order with their parent's index, and the runs of text that each element
// holds. No tree of nodes is built: an element is a few numbers, a run is where its text
// begins, so that the page's layout takes a few times the page at most and every
// question about it is a pass over the arrays.
//
// Elements kept: every block-level element, every link, and every inline element with a
// class or whose attributes say something of it (hidden, or an id that suggests content
// or boilerplate); an element that ends up holding no text and no element is
// dropped again, its images counted in its parent. The text of an inline
// element that is not kept belongs to the element around it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/page_events.h"
#include "analysis/visible_text.h"

namespace keyw {

// What the layout needs to know of an element's tag.
enum class PageTag : uint8_t {
  kOther,  // any other block-level element
  kInline,  // an inline element kept for its names
  kRoot,    // the document around the page's elements (index 0)
  kA, kAddress, kArticle, kAside, kBlockquote, kBody, kButton, kDd, kDialog, kDiv, kDl, kDt, kEmbed,
  kFieldset, kFigure, kFooter, kForm, kH1, kH2, kH3, kH4, kH5, kH6, kHeader, kHtml, kIframe, kInput, kLi,
  kMain, kMenu, kNav, kNoscript, kObject, kOl, kP, kPre, kSection, kSelect, kTable, kTd, kTextarea, kTh,
  kUl,
};

bool IsHeading(PageTag tag);
// An inline element kept in the layout (a link, or one kept for its names): its text is
// part of the block around it.
bool IsPhrasing(PageTag tag);

// What an element's class and id names, and its role, suggest. Bits.
namespace page_hint {
inline constexpr uint16_t kUnlikely = 1 << 0;     // names of boilerplate (sidebar, comment, menu...)
inline constexpr uint16_t kMaybe = 1 << 1;        // names that may hold content all the same
inline constexpr uint16_t kBoilerRole = 1 << 2;   // role navigation, complementary, banner, dialog...
inline constexpr uint16_t kMainLandmark = 1 << 3; // <main> or role="main"
inline constexpr uint16_t kArticle = 1 << 4;      // <article> or role="article"
inline constexpr uint16_t kHidden = 1 << 5;       // hidden, aria-hidden="true", display:none
inline constexpr uint16_t kLink = 1 << 6;         // a link (<a href>)
inline constexpr uint16_t kClassed = 1 << 7;      // an inline element with a class: a label, a badge...
inline constexpr uint16_t kInCode = 1 << 8;       // inside <pre>, <code>, <kbd> or <samp>
}  // namespace page_hint

struct PageElement {
  uint32_t parent = 0;  // the index of the element around it; the root's own is 0
  PageTag tag = PageTag::kOther;
  int8_t name_weight = 0;  // -50 to 50: what the class and id names suggest (content +, boilerplate -)
  uint16_t hints = 0;      // page_hint bits
  uint32_t first_run = 0;  // its runs and its descendants' are [first_run, end_run)
  uint32_t end_run = 0;
  // Of the text whose nearest block-level element it is (its inline elements' text
  // included, its blocks' not): characters (not blanks), characters inside links,
  // commas.
  uint32_t chars = 0;
  uint32_t link_chars = 0;
  uint32_t commas = 0;
  // Images, videos and frames directly in it (or in elements dropped for being empty).
  uint16_t images = 0;
};

// A piece of the text held by one element (its innermost kept element): from begin up to
// the next run's begin, or the text's end.
struct TextRun {
  size_t begin = 0;
  uint32_t element = 0;
};

struct PageLayout {
  std::string text;  // the visible text
  std::vector<PageElement> elements;  // [0] is the root; a parent comes before its children
  std::vector<TextRun> runs;

  size_t RunEnd(size_t run) const { return run + 1 < runs.size() ? runs[run + 1].begin : text.size(); }
  // The room the layout holds, in bytes.
  size_t RoomBytes() const {
    return text.capacity() + elements.capacity() * sizeof(PageElement) + runs.capacity() * sizeof(TextRun);
  }
};

// Lays out page (UTF-8) into layout, which is cleared first (its room is kept for the
// next page). Throws Failure when the page holds more elements or pieces of text than 32
// bits count.
void LayOutPage(std::string_view page, PageLayout& layout);

}  // namespace keyw
