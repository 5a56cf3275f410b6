// A page as a stream of events, the one seam between the HTML parser and what reads a
// page's text (analysis/visible_text.h, analysis/main_text.h): an element's start with the
// few attributes that say what the element is for, its end, and its text. libxml2's HTML
// parser makes the events (ReadPageEvents); a reader never sees the parser, so that
// another parser can take its place.
#pragma once

#include <string_view>

namespace keyw {

// An element's start. The views last until the handler returns; an attribute that the
// element lacks is empty ("" and absent are alike).
struct ElementStart {
  std::string_view tag;  // lower case, as the parser names it ("p", "div", "a")
  std::string_view class_names;
  std::string_view id;
  std::string_view role;
  std::string_view href;
  std::string_view style;
  bool hidden = false;       // the hidden attribute, with any value
  bool aria_hidden = false;  // aria-hidden="true"
};

class PageEvents {
 public:
  virtual ~PageEvents() = default;
  virtual void OnStart(const ElementStart& element) = 0;
  // Every start has its end, innermost first, even where the page leaves elements open.
  virtual void OnEnd(std::string_view tag) = 0;
  // Text between tags, character references decoded, in pieces of any size; never the
  // content of <script> or <style>, nor comments.
  virtual void OnText(std::string_view text) = 0;
};

// Reads page (UTF-8; its own charset declaration is not followed) and hands its events
// to events, in order. Markup in error is read as a browser would read it, as well as
// libxml2 can: nothing is refused, and text after </html> (a second document in the same
// file) is read on. Named character references are decoded as the HTML standard has
// them (analysis/named_references.h). Throws std::bad_alloc when the parser cannot start.
void ReadPageEvents(std::string_view page, PageEvents& events);

// Whether an element's text runs on with the text around it, as a browser's default style
// sheet lays it out: every element is inline (<span>, <acronym>, <ruby>, <img>, a custom
// <my-widget>, any unknown tag) but the blocks, which begin and end a line: <p>, <div>,
// headings, lists, tables, <br>, <title>, form controls, embedded content and the like.
bool IsInlineTag(std::string_view tag);

// Elements whose content no reader sees (<script>, <style>, <template>).
bool IsHiddenTag(std::string_view tag);

// Elements whose line breaks show as such; elsewhere a line break in the text shows as a
// blank.
bool IsPreformattedTag(std::string_view tag);

}  // namespace keyw
