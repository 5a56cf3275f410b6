// The visible text of a page through libxml2's HTML push parser and its SAX callbacks:
// no tree is built, the text goes straight into the output.
#include "analysis/visible_text.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

namespace keyw {

namespace {

// Elements whose content no reader sees.
bool IsHidden(std::string_view name) { return name == "script" || name == "style" || name == "template"; }

// Phrasing elements: their text runs on with the text around them. Every other element
// begins and ends a block. Sorted, for the binary search.
constexpr std::array<std::string_view, 31> kInline = {
    "a",    "abbr", "b",     "bdi",   "bdo",    "big",  "cite", "code", "data", "del",  "dfn",
    "em",   "font", "i",     "ins",   "kbd",    "label", "mark", "nobr", "q",    "s",    "samp",
    "small", "span", "strike", "strong", "sub",  "sup",  "time", "tt",   "u"};
constexpr std::array<std::string_view, 2> kInlineTail = {"var", "wbr"};

bool IsInline(std::string_view name) {
  return std::binary_search(kInline.begin(), kInline.end(), name) || name == kInlineTail[0] || name == kInlineTail[1];
}

// Elements whose line breaks show as such; elsewhere a line break in the text shows as a
// blank.
bool IsPreformatted(std::string_view name) {
  return name == "pre" || name == "textarea" || name == "listing" || name == "xmp" || name == "plaintext";
}

struct Extraction {
  std::string& out;
  int hidden = 0;        // hidden elements open
  int preformatted = 0;  // preformatted elements open

  // A block's beginning or end: a line break, where the text has none already.
  void Break() {
    if (out.empty() || out.back() == '\n') return;
    if (out.back() == ' ') {
      out.back() = '\n';
    } else {
      out += '\n';
    }
  }

  void Append(std::string_view text) {
    const size_t from = out.size();
    out.append(text);
    if (preformatted > 0) return;
    for (size_t i = from; i < out.size(); ++i) {
      if (out[i] == '\n' || out[i] == '\r') out[i] = ' ';
    }
  }
};

std::string_view Name(const xmlChar* name) { return reinterpret_cast<const char*>(name); }

void OnStart(void* context, const xmlChar* name, const xmlChar** /*attributes*/) {
  auto& x = *static_cast<Extraction*>(context);
  const std::string_view element = Name(name);
  if (IsHidden(element)) ++x.hidden;
  if (IsPreformatted(element)) ++x.preformatted;
  if (!IsInline(element)) x.Break();
}

void OnEnd(void* context, const xmlChar* name) {
  auto& x = *static_cast<Extraction*>(context);
  const std::string_view element = Name(name);
  if (IsHidden(element) && x.hidden > 0) --x.hidden;
  if (IsPreformatted(element) && x.preformatted > 0) --x.preformatted;
  if (!IsInline(element)) x.Break();
}

void OnText(void* context, const xmlChar* text, int length) {
  auto& x = *static_cast<Extraction*>(context);
  if (x.hidden == 0) x.Append(std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(length)));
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

void AppendVisibleText(std::string_view page, std::string& out) {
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
  Extraction extraction{out};
  htmlParserCtxtPtr parser = htmlCreatePushParserCtxt(&sax, &extraction, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8);
  if (parser == nullptr) throw std::bad_alloc();
  // The page is UTF-8 already: a <meta charset> must not switch it to another charset.
  htmlCtxtUseOptions(parser, HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                                 HTML_PARSE_IGNORE_ENC);
  // Fed a piece at a time, so that the parser's own copy of the page stays small.
  constexpr size_t kPiece = size_t{1} << 16;
  size_t at = 0;
  do {
    const size_t size = std::min(kPiece, page.size() - at);
    const bool last = at + size == page.size();
    htmlParseChunk(parser, page.data() + at, static_cast<int>(size), last ? 1 : 0);
    at += size;
  } while (at < page.size());
  htmlFreeParserCtxt(parser);
}

bool IsPlainTextName(std::string_view path) {
  if (path.size() < 4) return false;
  const std::string_view end = path.substr(path.size() - 4);
  return end[0] == '.' && (end[1] | 0x20) == 't' && (end[2] | 0x20) == 'x' && (end[3] | 0x20) == 't';
}

}  // namespace keyw
