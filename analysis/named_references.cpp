// The page's text read between its markup as libxml2's HTML parser reads it (tags with
// their quoted attribute values, comments, declarations, <script> and <style>), each
// "&" in it looked up in the standard's table (analysis/html_entities.h).
#include "analysis/named_references.h"

#include <algorithm>
#include <cstdio>

#include "analysis/html_entities.h"

namespace keyw {

namespace {

static_assert(std::is_sorted(kNamedReferences.begin(), kNamedReferences.end(),
                             [](const NamedReference& a, const NamedReference& b) { return a.name < b.name; }));

const NamedReference* Find(std::string_view name) {
  const auto found = std::lower_bound(kNamedReferences.begin(), kNamedReferences.end(), name,
                                      [](const NamedReference& entry, std::string_view key) { return entry.name < key; });
  return found != kNamedReferences.end() && found->name == name ? &*found : nullptr;
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiAlnum(char c) { return IsAsciiLetter(c) || (c >= '0' && c <= '9'); }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool StartsWithIgnoringCase(std::string_view text, size_t at, std::string_view lower) {
  if (text.size() - at < lower.size()) return false;
  for (size_t i = 0; i < lower.size(); ++i) {
    if (Lower(text[at + i]) != lower[i]) return false;
  }
  return true;
}

// Where the tag that opens at at ("<" then a letter, or "</") ends: after its ">", which
// a quoted attribute value may hold; the page's end when it has none.
size_t TagEnd(std::string_view page, size_t at) {
  char quote = 0;
  for (size_t i = at + 1; i < page.size(); ++i) {
    const char c = page[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      // Only a quote that opens a value (after "=" and blanks) quotes anything.
      size_t before = i;
      while (before > at && (page[before - 1] == ' ' || page[before - 1] == '\t' || page[before - 1] == '\n' ||
                             page[before - 1] == '\r' || page[before - 1] == '\f')) {
        --before;
      }
      if (before > at && page[before - 1] == '=') quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return page.size();
}

size_t After(std::string_view page, size_t from, std::string_view end) {
  const size_t found = page.find(end, from);
  return found == std::string_view::npos ? page.size() : found + end.size();
}

// Where the raw text of a <script> or <style> that begins at from ends: at its end tag.
size_t RawTextEnd(std::string_view page, size_t from, std::string_view end_tag) {
  for (size_t at = page.find("</", from); at != std::string_view::npos; at = page.find("</", at + 2)) {
    if (StartsWithIgnoringCase(page, at + 2, end_tag)) return at;
  }
  return page.size();
}

void AppendNumeric(char32_t code_point, std::string& out) {
  char spelled[16];
  const int length = std::snprintf(spelled, sizeof spelled, "&#x%X;", static_cast<unsigned>(code_point));
  out.append(spelled, static_cast<size_t>(length));
}

// The reference that the "&" at at begins, as the standard reads it in text, and how many
// bytes it takes; nullptr when there is none, or libxml2 reads it alike.
const NamedReference* ReferenceAt(std::string_view page, size_t at, size_t& length) {
  size_t end = at + 1;
  while (end < page.size() && IsAsciiAlnum(page[end])) ++end;
  if (end == at + 1) return nullptr;
  if (end < page.size() && page[end] == ';') {
    if (const NamedReference* whole = Find(page.substr(at + 1, end + 1 - (at + 1)))) {
      length = end + 1 - at;
      return whole->parser_decodes ? nullptr : whole;
    }
  }
  // The longest name that a page may write without its ";" (none is longer than 6).
  for (size_t name_end = std::min(end, at + 1 + 6); name_end > at + 1; --name_end) {
    if (const NamedReference* legacy = Find(page.substr(at + 1, name_end - (at + 1)))) {
      length = name_end - at;
      return legacy;
    }
  }
  return nullptr;
}

}  // namespace

bool SpellNamedReferences(std::string_view page, std::string& out) {
  bool spelled = false;
  size_t copied = 0;  // the page before this is in out
  size_t at = 0;
  while (at < page.size()) {
    const size_t mark = page.find_first_of("<&", at);
    if (mark == std::string_view::npos) break;
    if (page[mark] == '<') {
      at = mark + 1;
      if (StartsWithIgnoringCase(page, mark, "<!--")) {
        at = After(page, mark + 4, "-->");
      } else if (StartsWithIgnoringCase(page, mark, "<!") || StartsWithIgnoringCase(page, mark, "<?")) {
        at = After(page, mark + 2, ">");
      } else if (mark + 1 < page.size() && (IsAsciiLetter(page[mark + 1]) || page[mark + 1] == '/')) {
        at = TagEnd(page, mark);
        if (StartsWithIgnoringCase(page, mark, "<script") || StartsWithIgnoringCase(page, mark, "<style")) {
          const std::string_view name = Lower(page[mark + 2]) == 'c' ? "script" : "style";
          const size_t name_end = mark + 1 + name.size();
          if (name_end == page.size() || !IsAsciiAlnum(page[name_end])) at = RawTextEnd(page, at, name);
        }
      }
      continue;
    }
    size_t length = 0;
    const NamedReference* reference = ReferenceAt(page, mark, length);
    if (reference == nullptr) {
      at = mark + 1;
      continue;
    }
    if (!spelled) out.clear();
    spelled = true;
    out.append(page.substr(copied, mark - copied));
    AppendNumeric(reference->first, out);
    if (reference->second != 0) AppendNumeric(reference->second, out);
    at = copied = mark + length;
  }
  if (spelled) out.append(page.substr(copied));
  return spelled;
}

}  // namespace keyw
