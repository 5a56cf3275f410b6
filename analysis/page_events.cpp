// The page's events through libxml2's HTML document parser and its SAX callbacks: no tree is
// built, each callback becomes one event.
#include "analysis/page_events.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "analysis/named_references.h"

namespace keyw {

namespace {

// Elements that a browser's default style sheet lays out as blocks (or table parts, list
// items), the line break, form controls, which show as boxes of their own, and embedded
// content, whose fallback text is none of the text around it. Sorted, for the binary
// search. Every other element, known or not, is inline.
constexpr std::array<std::string_view, 74> kBlocks = {
    "address",  "applet",   "article",  "aside",   "audio",    "blockquote", "body",     "br",
    "button",   "canvas",   "caption",  "center",  "col",      "colgroup",   "dd",       "details",
    "dialog",   "dir",      "div",      "dl",      "dt",       "embed",      "fieldset", "figcaption",
    "figure",   "footer",   "form",     "frame",   "frameset", "h1",         "h2",       "h3",
    "h4",       "h5",       "h6",       "head",    "header",   "hgroup",     "hr",       "html",
    "iframe",   "input",    "legend",   "li",      "listing",  "main",       "menu",     "nav",
    "noembed",  "noframes", "noscript", "object",  "ol",       "optgroup",   "option",   "p",
    "plaintext", "pre",     "search",   "section", "select",   "summary",    "table",    "tbody",
    "td",       "textarea", "tfoot",    "th",      "thead",    "title",      "tr",       "ul",
    "video",    "xmp"};
static_assert(std::is_sorted(kBlocks.begin(), kBlocks.end()));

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

// The page as libxml2 reads its input, a piece at a time, so that the parser's own copy
// of the page stays small.
struct PageInput {
  std::string_view rest;
};

int ReadPiece(void* context, char* buffer, int length) {
  auto& input = *static_cast<PageInput*>(context);
  const size_t size = std::min(input.rest.size(), static_cast<size_t>(std::max(length, 0)));
  std::memcpy(buffer, input.rest.data(), size);
  input.rest.remove_prefix(size);
  return static_cast<int>(size);
}

class ParserContext {
 public:
  ParserContext() : parser_(htmlNewParserCtxt()) {
    if (parser_ == nullptr) throw std::bad_alloc();
  }
  ~ParserContext() { htmlFreeParserCtxt(parser_); }
  ParserContext(const ParserContext&) = delete;
  ParserContext& operator=(const ParserContext&) = delete;
  htmlParserCtxtPtr get() const { return parser_; }

 private:
  htmlParserCtxtPtr parser_;
};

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
  // References the parser does not know, spelled as it knows them; most pages have none.
  std::string spelled;
  if (SpellNamedReferences(page, spelled)) page = spelled;
  // The document parser, not the push parser: that one ends the page at </html>, where a
  // browser reads on, and so does this one, through any later <html> too. No tree is
  // built: the handler has no callback that would build one.
  ParserContext parser;
  std::memcpy(parser.get()->sax, &sax, sizeof sax);
  parser.get()->userData = &events;
  PageInput input{page};
  // The page is UTF-8 already: named so, or the parser would guess another charset, and
  // with HTML_PARSE_IGNORE_ENC a <meta charset> does not switch it either.
  const xmlDocPtr tree =
      htmlCtxtReadIO(parser.get(), ReadPiece, nullptr, &input, nullptr, "UTF-8",
                     HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                         HTML_PARSE_IGNORE_ENC);
  if (tree != nullptr) xmlFreeDoc(tree);
}

bool IsInlineTag(std::string_view tag) { return !std::binary_search(kBlocks.begin(), kBlocks.end(), tag); }

bool IsHiddenTag(std::string_view tag) { return tag == "script" || tag == "style" || tag == "template"; }

bool IsPreformattedTag(std::string_view tag) {
  return tag == "pre" || tag == "textarea" || tag == "listing" || tag == "xmp" || tag == "plaintext";
}

}  // namespace keyw
