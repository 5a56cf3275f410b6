// The page's layout from its events: a stack of the kept elements open, a run started
// wherever the element that holds the text changes.
#include "analysis/page_blocks.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "platform/failure.h"

namespace keyw {

namespace {

// Sorted, for the binary search.
constexpr std::array<std::pair<std::string_view, PageTag>, 43> kTags = {{
    {"a", PageTag::kA},           {"address", PageTag::kAddress}, {"article", PageTag::kArticle},
    {"aside", PageTag::kAside},   {"blockquote", PageTag::kBlockquote}, {"body", PageTag::kBody},
    {"button", PageTag::kButton}, {"dd", PageTag::kDd},           {"dialog", PageTag::kDialog},
    {"div", PageTag::kDiv},       {"dl", PageTag::kDl},           {"dt", PageTag::kDt},
    {"embed", PageTag::kEmbed},   {"fieldset", PageTag::kFieldset}, {"figure", PageTag::kFigure},
    {"footer", PageTag::kFooter}, {"form", PageTag::kForm},       {"h1", PageTag::kH1},
    {"h2", PageTag::kH2},         {"h3", PageTag::kH3},           {"h4", PageTag::kH4},
    {"h5", PageTag::kH5},         {"h6", PageTag::kH6},           {"header", PageTag::kHeader},
    {"html", PageTag::kHtml},     {"iframe", PageTag::kIframe},   {"input", PageTag::kInput},
    {"li", PageTag::kLi},         {"main", PageTag::kMain},       {"menu", PageTag::kMenu},
    {"nav", PageTag::kNav},       {"noscript", PageTag::kNoscript}, {"object", PageTag::kObject},
    {"ol", PageTag::kOl},         {"p", PageTag::kP},             {"pre", PageTag::kPre},
    {"section", PageTag::kSection}, {"select", PageTag::kSelect}, {"table", PageTag::kTable},
    {"td", PageTag::kTd},         {"textarea", PageTag::kTextarea}, {"th", PageTag::kTh},
    {"ul", PageTag::kUl},
}};
static_assert(std::is_sorted(kTags.begin(), kTags.end(), [](const auto& a, const auto& b) { return a.first < b.first; }));

PageTag TagOf(std::string_view name) {
  const auto found = std::lower_bound(kTags.begin(), kTags.end(), name, [](const auto& entry, std::string_view key) {
    return entry.first < key;
  });
  return found != kTags.end() && found->first == name ? found->second : PageTag::kOther;
}

// Names of boilerplate: an element named so is left out, unless its names also say it
// may hold content.
constexpr std::string_view kUnlikelyNames[] = {
    "-ad-",    "ad-break", "agegate",  "banner",   "breadcrumb", "combx",     "comment",   "community",
    "cookie",  "consent",  "cover-wrap", "disqus", "extra",      "footer",    "gdpr",      "header",
    "legends", "menu",     "related",  "remark",   "replies",    "rss",       "shoutbox",  "sidebar",
    "skyscraper", "social", "sponsor", "supplemental", "pagination", "pager", "popup",     "newsletter",
    "subscribe", "signup", "navbar",   "topbar",     "masthead"};
constexpr std::string_view kMaybeNames[] = {"and", "article", "body", "column", "content", "main", "shadow"};
// Names that weigh an element up as content or down as boilerplate.
constexpr std::string_view kPositiveNames[] = {"article", "body", "content", "entry", "hentry", "h-entry",
                                               "main",    "page", "post",    "text",  "blog",   "story"};
constexpr std::string_view kNegativeNames[] = {
    "-ad-",   "hidden",  "banner", "combx",   "comment", "com-",    "contact",  "foot",      "footnote",
    "gdpr",   "masthead", "media", "meta",    "outbrain", "promo",  "related",  "scroll",    "share",
    "shoutbox", "sidebar", "skyscraper", "sponsor", "shopping", "tags", "tool", "widget", "cookie", "byline",
    "author", "newsletter", "subscribe"};
// Roles of the parts of a page around its content.
constexpr std::string_view kBoilerRoles[] = {"alert", "alertdialog", "banner", "complementary", "contentinfo",
                                             "dialog", "menu", "menubar", "navigation", "search"};

template <size_t N>
bool HasAny(std::string_view lower, const std::string_view (&names)[N]) {
  for (std::string_view name : names) {
    if (lower.find(name) != std::string_view::npos) return true;
  }
  return false;
}

// Whether a role attribute (space-separated roles) holds one of roles.
template <size_t N>
bool HasRole(std::string_view role_list, const std::string_view (&roles)[N]) {
  size_t at = 0;
  while (at < role_list.size()) {
    const size_t end = std::min(role_list.find(' ', at), role_list.size());
    const std::string_view role = role_list.substr(at, end - at);
    for (std::string_view wanted : roles) {
      if (role == wanted) return true;
    }
    at = end + 1;
  }
  return false;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() < lower.size()) return false;
  for (size_t i = 0; i < lower.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    if (c != lower[i]) return false;
  }
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f'; }

// display:none or visibility:hidden in a style attribute (in lower case, blanks left out).
bool StyleHides(std::string_view lower) {
  return lower.find("display:none") != std::string_view::npos ||
         lower.find("visibility:hidden") != std::string_view::npos;
}

// Elements and runs are counted in 32 bits.
constexpr size_t kMostPieces = std::numeric_limits<uint32_t>::max();
constexpr const char* kTooManyPieces =
    "the page holds more than 4294967295 elements or pieces of text, more than its main text can be found in";

void AddSaturated(uint32_t& to, uint64_t amount) {
  to = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{to} + amount, std::numeric_limits<uint32_t>::max()));
}

void CountOne(uint16_t& to) {
  if (to < std::numeric_limits<uint16_t>::max()) ++to;
}

class LayoutBuilder : public PageEvents {
 public:
  explicit LayoutBuilder(PageLayout& layout) : layout_(layout), text_(layout.text) {
    layout_.elements.push_back(PageElement{.tag = PageTag::kRoot});
    open_.push_back({0, 0, true, false});
  }

  void OnStart(const ElementStart& element) override {
    text_.OnStart(element);
    const bool is_inline = IsInlineTag(element.tag);
    PageTag tag = is_inline ? PageTag::kInline : TagOf(element.tag);
    if (element.tag == "a") tag = PageTag::kA;
    uint16_t hints = 0;
    int weight = 0;
    Names(element, hints, weight);
    if (is_inline && !element.class_names.empty()) hints |= page_hint::kClassed;
    const bool code = element.tag == "pre" || element.tag == "code" || element.tag == "kbd" || element.tag == "samp";
    if (code_open_ > 0 || code) hints |= page_hint::kInCode;
    // A script's "link" goes nowhere: its text is the page's own.
    if (tag == PageTag::kA && !element.href.empty() && !StartsWithIgnoringCase(element.href, "javascript:")) {
      hints |= page_hint::kLink;
    }
    if (tag == PageTag::kMain) hints |= page_hint::kMainLandmark;
    if (tag == PageTag::kArticle) hints |= page_hint::kArticle;
    if (element.tag == "img" || element.tag == "svg" || element.tag == "video" || tag == PageTag::kEmbed ||
        tag == PageTag::kObject || tag == PageTag::kIframe) {
      CountOne(layout_.elements[open_.back().index].images);
    }
    // An inline element is only worth its place for what its names say.
    if (code) ++code_open_;
    if (is_inline && tag != PageTag::kA && (hints & ~page_hint::kInCode) == 0 && weight == 0) {
      open_.push_back({open_.back().index, open_.back().block, false, code});
      return;
    }
    if (layout_.elements.size() >= kMostPieces) throw Failure(kTooManyPieces);
    PageElement kept;
    kept.parent = open_.back().index;
    kept.tag = tag;
    kept.hints = hints;
    kept.name_weight = static_cast<int8_t>(weight);
    kept.first_run = static_cast<uint32_t>(layout_.runs.size());
    layout_.elements.push_back(kept);
    const uint32_t index = static_cast<uint32_t>(layout_.elements.size() - 1);
    open_.push_back({index, IsPhrasing(tag) ? open_.back().block : index, true, code});
    if (tag == PageTag::kA && (hints & page_hint::kLink) != 0) ++links_open_;
  }

  void OnEnd(std::string_view tag) override {
    text_.OnEnd(tag);
    if (open_.size() <= 1) return;  // the root is never closed
    const Open ended = open_.back();
    open_.pop_back();
    if (ended.code && code_open_ > 0) --code_open_;
    if (!ended.own) return;
    PageElement& element = layout_.elements[ended.index];
    if (element.tag == PageTag::kA && (element.hints & page_hint::kLink) != 0 && links_open_ > 0) --links_open_;
    element.end_run = static_cast<uint32_t>(layout_.runs.size());
    // An element that holds nothing is dropped again; what it counted goes to its parent.
    if (ended.index + 1 == layout_.elements.size() && element.first_run == element.end_run && element.chars == 0) {
      PageElement& parent = layout_.elements[element.parent];
      for (uint16_t i = 0; i < element.images && parent.images < UINT16_MAX; ++i) ++parent.images;
      layout_.elements.pop_back();
    }
  }

  void OnText(std::string_view text) override {
    if (!text_.Showing()) return;
    const size_t from = layout_.text.size();
    text_.OnText(text);
    const uint32_t holder = open_.back().index;
    if (layout_.runs.empty() || layout_.runs.back().element != holder) {
      if (layout_.runs.size() >= kMostPieces) throw Failure(kTooManyPieces);
      layout_.runs.push_back(TextRun{from, holder});
    }
    // The characters and commas count for the nearest block-level element.
    const uint32_t block = open_.back().block;
    uint64_t chars = 0;
    uint64_t commas = 0;
    for (const char c : text) {
      // A character is counted once, at its first byte.
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && !IsBlank(c)) ++chars;
      if (c == ',') ++commas;
    }
    PageElement& counted = layout_.elements[block];
    AddSaturated(counted.chars, chars);
    AddSaturated(counted.commas, commas);
    if (links_open_ > 0) AddSaturated(counted.link_chars, chars);
  }

  // Closes what the page left open.
  void Finish() {
    while (open_.size() > 1) {
      const Open ended = open_.back();
      open_.pop_back();
      if (ended.own) layout_.elements[ended.index].end_run = static_cast<uint32_t>(layout_.runs.size());
    }
    layout_.elements[0].end_run = static_cast<uint32_t>(layout_.runs.size());
  }

 private:
  struct Open {
    uint32_t index;  // the kept element that holds its text
    uint32_t block;  // the nearest block-level kept element, which counts its text
    bool own;        // the element is kept (else index is its holder's)
    bool code;       // the element is <pre>, <code>, <kbd> or <samp>
  };

  // What the element's class and id names and its role say of it.
  void Names(const ElementStart& element, uint16_t& hints, int& weight) {
    if (element.hidden || element.aria_hidden) hints |= page_hint::kHidden;
    if (!element.style.empty()) {
      Lower(element.style, true);
      if (StyleHides(lower_)) hints |= page_hint::kHidden;
    }
    if (!element.role.empty()) {
      Lower(element.role, false);
      if (HasRole(lower_, kBoilerRoles)) hints |= page_hint::kBoilerRole;
      if (HasRole(lower_, {"main"})) hints |= page_hint::kMainLandmark;
      if (HasRole(lower_, {"article"})) hints |= page_hint::kArticle;
    }
    if (element.class_names.empty() && element.id.empty()) return;
    bool unlikely = false;
    bool maybe = false;
    for (const std::string_view names : {element.class_names, element.id}) {
      if (names.empty()) continue;
      Lower(names, false);
      if (HasAny(lower_, kNegativeNames)) weight -= 25;
      if (HasAny(lower_, kPositiveNames)) weight += 25;
      unlikely = unlikely || HasAny(lower_, kUnlikelyNames);
      maybe = maybe || HasAny(lower_, kMaybeNames);
    }
    if (unlikely) hints |= page_hint::kUnlikely;
    if (maybe) hints |= page_hint::kMaybe;
  }

  // Puts text in lower case (ASCII) into lower_, without blanks if asked.
  void Lower(std::string_view text, bool without_blanks) {
    lower_.clear();
    for (char c : text) {
      if (without_blanks && IsBlank(c)) continue;
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
      lower_ += c;
    }
  }

  PageLayout& layout_;
  VisibleTextWriter text_;
  std::vector<Open> open_;
  int links_open_ = 0;
  int code_open_ = 0;  // code elements open
  std::string lower_;
};

}  // namespace

bool IsHeading(PageTag tag) { return tag >= PageTag::kH1 && tag <= PageTag::kH6; }

bool IsPhrasing(PageTag tag) { return tag == PageTag::kInline || tag == PageTag::kA; }

void LayOutPage(std::string_view page, PageLayout& layout) {
  layout.text.clear();
  layout.elements.clear();
  layout.runs.clear();
  LayoutBuilder builder(layout);
  ReadPageEvents(page, builder);
  builder.Finish();
}

}  // namespace keyw
