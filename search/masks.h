// File masks: splitting the mask box's text into single masks, and the compiled set of
// masks that decides which file names the search lists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "analysis/line_list.h"
#include "platform/code_page.h"

namespace keyw {

// One mask per ";"-separated part, in the order typed. Every ";" becomes a line break,
// then bytes <= 0x20 are trimmed from both ends of the whole text (not of each mask),
// then the text is split by the line list's rules:
//   "*.htm;*html;*.txt" -> {"*.htm", "*html", "*.txt"}
//   ";*.txt;"           -> {"*.txt"}           (the trim takes the outer line breaks)
//   "*.htm; *.txt"      -> {"*.htm", " *.txt"}
//   "*.htm;;*.txt"      -> {"*.htm", "", "*.txt"}
//   "a; ;b"             -> {"a", " ", "b"}
//   "", "  ; ;; "       -> {}
LineList SplitMasks(std::string_view mask_text);

// A list of masks compiled once for testing many names.
//
// A mask covers the whole name: "*" stands for any run of characters, none included;
// "?" for exactly one character of the code page (a UTF-8 sequence counts as one);
// every other character stands for itself. Mask and name are compared after
// upper-casing both in the code page, so case is ignored ("*.htm" matches "A.HTM").
// "." has no special meaning:
//   "*.htm" matches "a.htm", not "a.htmx", "a.htm.bak" or "htm"
//   "*html" matches "a.html", "b.shtml" and "html"
//   "*?b"   matches "abb"
class MaskSet {
 public:
  // code_page must outlive the set.
  explicit MaskSet(const LineList& masks, const CodePage& code_page = CodePage::Current());

  // True when a mask matches file_name (a name without folder part). Masks are tried
  // in list order up to the first that matches; an empty list lets every name pass.
  // Throws Failure "Search string cannot be blank" when the test reaches an empty
  // mask, that is for a name that no mask before it matches.
  bool Matches(std::string_view file_name) const;

  bool Empty() const { return masks_.empty(); }

 private:
  enum class Kind {
    kBlank,     // ""
    kAny,       // "*", "**", ...
    kLiteral,   // no wildcard: the whole name
    kSuffix,    // "*" then no wildcard: "*.HTM"
    kPrefix,    // no wildcard then "*": "INDEX*"
    kWildcard,  // anything else
  };
  struct Compiled {
    Kind kind;
    std::string text;  // upper-cased; for kSuffix and kPrefix without the "*"
  };

  bool MatchesWildcard(std::string_view mask, std::string_view name) const;

  const CodePage& code_page_;
  std::vector<Compiled> masks_;
};

}  // namespace keyw
