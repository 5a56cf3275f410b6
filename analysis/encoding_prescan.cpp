// The prescan walks the bytes as the HTML standard's steps do: a comment to its "-->", a
// <meta> through its attributes, any other tag through its attributes (so that a ">" in
// a quoted value does not end it), "<!", "</" and "<?" to the next ">". Running out of
// bytes ends the scan anywhere.
#include "analysis/encoding_prescan.h"

#include <vector>

namespace keyw {

namespace {

bool IsSpace(char c) { return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithIgnoringCase(std::string_view text, size_t at, std::string_view lower) {
  if (text.size() - at < lower.size()) return false;
  for (size_t i = 0; i < lower.size(); ++i) {
    if (Lower(text[at + i]) != lower[i]) return false;
  }
  return true;
}

struct Attribute {
  std::string name;
  std::string value;
};

// The standard's "get an attribute": reads one attribute at *at, names and values in
// lower case, and leaves *at after it; nullopt at the tag's ">" (where *at is left) or
// when the bytes run out (*ended).
std::optional<Attribute> NextAttribute(std::string_view b, size_t* at, bool* ended) {
  size_t& p = *at;
  auto out_of_bytes = [&] {
    *ended = true;
    return std::nullopt;
  };
  while (p < b.size() && (IsSpace(b[p]) || b[p] == '/')) ++p;
  if (p >= b.size()) return out_of_bytes();
  if (b[p] == '>') return std::nullopt;
  Attribute attribute;
  // The name, up to "=", a blank, "/" or ">"; the first byte may be "=".
  for (;; ++p) {
    if (p >= b.size()) return out_of_bytes();
    const char c = b[p];
    if (c == '=' && !attribute.name.empty()) break;
    if (IsSpace(c)) {
      while (p < b.size() && IsSpace(b[p])) ++p;
      if (p >= b.size()) return out_of_bytes();
      if (b[p] != '=') return attribute;
      break;
    }
    if (c == '/' || c == '>') return attribute;
    attribute.name += Lower(c);
  }
  ++p;  // the "="
  while (p < b.size() && IsSpace(b[p])) ++p;
  if (p >= b.size()) return out_of_bytes();
  if (b[p] == '"' || b[p] == '\'') {
    const char quote = b[p];
    for (++p; p < b.size(); ++p) {
      if (b[p] == quote) {
        ++p;
        return attribute;
      }
      attribute.value += Lower(b[p]);
    }
    return out_of_bytes();
  }
  if (b[p] == '>') return attribute;
  for (; p < b.size(); ++p) {
    if (IsSpace(b[p]) || b[p] == '>') return attribute;
    attribute.value += Lower(b[p]);
  }
  return out_of_bytes();
}

// The standard's "extracting a character encoding from a meta element": the label after
// "charset" and "=" in a content attribute, quoted or up to a blank or ";".
std::optional<std::string> CharsetOfMetaContent(std::string_view content) {
  size_t p = 0;
  for (;;) {
    const size_t found = content.find("charset", p);
    if (found == std::string_view::npos) return std::nullopt;
    p = found + 7;
    while (p < content.size() && IsSpace(content[p])) ++p;
    if (p < content.size() && content[p] == '=') break;
  }
  ++p;
  while (p < content.size() && IsSpace(content[p])) ++p;
  if (p >= content.size()) return std::nullopt;
  if (content[p] == '"' || content[p] == '\'') {
    const size_t end = content.find(content[p], p + 1);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(content.substr(p + 1, end - p - 1));
  }
  size_t end = p;
  while (end < content.size() && !IsSpace(content[end]) && content[end] != ';') ++end;
  return std::string(content.substr(p, end - p));
}

// The standard's "get an XML encoding": the encoding of an XML declaration that opens
// the bytes, within the declaration's ">".
std::optional<std::string> XmlDeclarationLabel(std::string_view b) {
  if (!b.starts_with("<?xml")) return std::nullopt;
  const size_t declaration_end = b.find('>');
  if (declaration_end == std::string_view::npos) return std::nullopt;
  const size_t encoding = b.find("encoding");
  if (encoding == std::string_view::npos || encoding > declaration_end) return std::nullopt;
  size_t p = encoding + 8;
  auto skip_blanks = [&] {
    while (p < b.size() && static_cast<unsigned char>(b[p]) <= 0x20) ++p;
  };
  skip_blanks();
  if (p >= b.size() || b[p] != '=') return std::nullopt;
  ++p;
  skip_blanks();
  if (p >= b.size() || (b[p] != '"' && b[p] != '\'')) return std::nullopt;
  const size_t quote_end = b.find(b[p], p + 1);
  if (quote_end == std::string_view::npos || quote_end > declaration_end) return std::nullopt;
  const std::string_view label = b.substr(p + 1, quote_end - p - 1);
  for (const char c : label) {
    if (static_cast<unsigned char>(c) <= 0x20) return std::nullopt;
  }
  return std::string(label);
}

}  // namespace

PrescannedEncoding PrescanEncoding(std::string_view page, const std::function<bool(std::string_view label)>& usable) {
  const std::string_view b = page.substr(0, kPrescanBytes);
  PrescannedEncoding result;
  using Where = PrescannedEncoding::Where;
  if (b.starts_with(std::string_view("<\0?\0x\0", 6))) {
    result.label = "UTF-16LE";
    result.where = Where::kUtf16XmlDeclaration;
    return result;
  }
  if (b.starts_with(std::string_view("\0<\0?\0x", 6))) {
    result.label = "UTF-16BE";
    result.where = Where::kUtf16XmlDeclaration;
    return result;
  }
  auto refuse = [&](std::string label, Where where) {
    if (!result.refused_label) {
      result.refused_label = std::move(label);
      result.refused_where = where;
    }
  };
  bool ended = false;
  for (size_t p = 0; p < b.size() && !ended; ++p) {
    if (b.compare(p, 4, "<!--") == 0) {
      const size_t end = b.find("-->", p + 2);
      if (end == std::string_view::npos) break;
      p = end + 2;
    } else if (StartsWithIgnoringCase(b, p, "<meta") && p + 5 < b.size() && (IsSpace(b[p + 5]) || b[p + 5] == '/')) {
      p += 5;
      std::vector<std::string> seen;
      bool got_pragma = false;
      std::optional<bool> need_pragma;
      std::optional<std::string> charset;
      while (const std::optional<Attribute> attribute = NextAttribute(b, &p, &ended)) {
        bool repeated = false;
        for (const std::string& name : seen) repeated = repeated || name == attribute->name;
        if (repeated) continue;
        seen.push_back(attribute->name);
        if (attribute->name == "http-equiv") {
          if (attribute->value == "content-type") got_pragma = true;
        } else if (attribute->name == "content") {
          if (!charset) {
            charset = CharsetOfMetaContent(attribute->value);
            if (charset) need_pragma = true;
          }
        } else if (attribute->name == "charset") {
          charset = attribute->value;
          need_pragma = false;
        }
      }
      if (ended) break;
      // A content attribute counts only beside http-equiv="Content-Type".
      if (!need_pragma || (*need_pragma && !got_pragma) || !charset) continue;
      if (!usable(*charset)) {
        refuse(*charset, Where::kMeta);
        continue;
      }
      result.label = std::move(*charset);
      result.where = Where::kMeta;
      return result;
    } else if (b[p] == '<' && p + 1 < b.size() &&
               (IsLetter(b[p + 1]) || (b[p + 1] == '/' && p + 2 < b.size() && IsLetter(b[p + 2])))) {
      while (p < b.size() && !IsSpace(b[p]) && b[p] != '>') ++p;
      while (NextAttribute(b, &p, &ended)) {
      }
    } else if (b.compare(p, 2, "<!") == 0 || b.compare(p, 2, "</") == 0 || b.compare(p, 2, "<?") == 0) {
      const size_t end = b.find('>', p + 2);
      if (end == std::string_view::npos) break;
      p = end;
    }
  }
  if (std::optional<std::string> label = XmlDeclarationLabel(b)) {
    if (usable(*label)) {
      result.label = std::move(label);
      result.where = Where::kXmlDeclaration;
    } else {
      refuse(*label, Where::kXmlDeclaration);
    }
  }
  return result;
}

}  // namespace keyw
