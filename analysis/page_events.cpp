// The page's events through libxml2's HTML push parser and its SAX callbacks: no tree is
// built, each callback becomes one event.
#include "analysis/page_events.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <new>

namespace keyw {

namespace {

constexpr std::array<std::string_view, 31> kInline = {
    "a",    "abbr", "b",     "bdi",   "bdo",    "big",  "cite", "code", "data", "del",  "dfn",
    "em",   "font", "i",     "ins",   "kbd",    "label", "mark", "nobr", "q",    "s",    "samp",
    "small", "span", "strike", "strong", "sub",  "sup",  "time", "tt",   "u"};
constexpr std::array<std::string_view, 2> kInlineTail = {"var", "wbr"};

std::string_view View(const xmlChar* text) {
  return text == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(text));
}

bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    if (c != lower[i]) return false;
  }
  return true;
}

void OnStart(void* context, const xmlChar* name, const xmlChar** attributes) {
  ElementStart element;
  element.tag = View(name);
  for (const xmlChar** at = attributes; at != nullptr && at[0] != nullptr; at += 2) {
    const std::string_view attribute = View(at[0]);
    const std::string_view value = View(at[1]);
    if (attribute == "class") {
      element.class_names = value;
    } else if (attribute == "id") {
      element.id = value;
    } else if (attribute == "role") {
      element.role = value;
    } else if (attribute == "href") {
      element.href = value;
    } else if (attribute == "style") {
      element.style = value;
    } else if (attribute == "hidden") {
      element.hidden = true;
    } else if (attribute == "aria-hidden") {
      element.aria_hidden = EqualsIgnoringCase(value, "true");
    }
  }
  static_cast<PageEvents*>(context)->OnStart(element);
}

void OnEnd(void* context, const xmlChar* name) { static_cast<PageEvents*>(context)->OnEnd(View(name)); }

void OnText(void* context, const xmlChar* text, int length) {
  static_cast<PageEvents*>(context)->OnText(
      std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(length)));
}

// Script and style content comes here; none of it is visible.
void OnRawText(void* /*context*/, const xmlChar* /*text*/, int /*length*/) {}

void OnMessage(void* /*context*/, const char* /*format*/, ...) {}

// libxml2 sets up its globals once, before any thread parses.
void InitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

}  // namespace

void ReadPageEvents(std::string_view page, PageEvents& events) {
  InitOnce();
  htmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  sax.startElement = OnStart;
  sax.endElement = OnEnd;
  sax.characters = OnText;
  sax.ignorableWhitespace = OnText;
  sax.cdataBlock = OnRawText;
  sax.warning = OnMessage;
  sax.error = OnMessage;
  sax.fatalError = OnMessage;
  htmlParserCtxtPtr parser = htmlCreatePushParserCtxt(&sax, &events, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8);
  if (parser == nullptr) throw std::bad_alloc();
  // The page is UTF-8 already: a <meta charset> must not switch it to another charset.
  htmlCtxtUseOptions(parser, HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                                 HTML_PARSE_IGNORE_ENC);
  // Fed a piece at a time, so that the parser's own copy of the page stays small.
  constexpr size_t kPiece = size_t{1} << 16;
  size_t at = 0;
  try {
    do {
      const size_t size = std::min(kPiece, page.size() - at);
      const bool last = at + size == page.size();
      htmlParseChunk(parser, page.data() + at, static_cast<int>(size), last ? 1 : 0);
      at += size;
    } while (at < page.size());
  } catch (...) {
    // A handler that throws (memory running out) leaves the parser to be freed here.
    htmlFreeParserCtxt(parser);
    throw;
  }
  htmlFreeParserCtxt(parser);
}

bool IsInlineTag(std::string_view tag) {
  return std::binary_search(kInline.begin(), kInline.end(), tag) || tag == kInlineTail[0] || tag == kInlineTail[1];
}

bool IsHiddenTag(std::string_view tag) { return tag == "script" || tag == "style" || tag == "template"; }

bool IsPreformattedTag(std::string_view tag) {
  return tag == "pre" || tag == "textarea" || tag == "listing" || tag == "xmp" || tag == "plaintext";
}

}  // namespace keyw
