// The header lines that WARC records and HTTP messages share: "Name: value" fields after
// a first line, names compared without regard to letter case, a line that begins with a
// blank going on the line before it.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace keyw::header_fields {

inline char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string Lowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = Lower(c);
  return lowered;
}

inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return Lower(x) == Lower(y);
         });
}

inline std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// The media type of a content type: before any ";", blanks trimmed, lower case.
inline std::string MediaType(std::string_view content_type) {
  return Lowered(TrimBlanks(content_type.substr(0, content_type.find(';'))));
}

// The charset parameter of a content type ("text/html; Charset=\"koi8-r\"" -> "koi8-r");
// nullopt without one. A quoted value loses its quotes and backslash escapes.
inline std::optional<std::string> CharsetParameter(std::string_view content_type) {
  size_t at = content_type.find(';');
  while (at != std::string_view::npos) {
    std::string_view rest = content_type.substr(at + 1);
    const size_t equals = rest.find('=');
    const size_t next = rest.find(';');
    if (equals == std::string_view::npos) return std::nullopt;
    if (next != std::string_view::npos && next < equals) {
      at += 1 + next;
      continue;
    }
    const bool charset = EqualsIgnoringCase(TrimBlanks(rest.substr(0, equals)), "charset");
    rest.remove_prefix(equals + 1);
    rest = TrimBlanks(rest);
    std::string value;
    size_t end = 0;
    if (!rest.empty() && rest.front() == '"') {
      for (end = 1; end < rest.size() && rest[end] != '"'; ++end) {
        if (rest[end] == '\\' && end + 1 < rest.size()) ++end;
        value += rest[end];
      }
      end = rest.find(';', end);
    } else {
      end = rest.find(';');
      value = TrimBlanks(rest.substr(0, end));
    }
    if (charset) return value;
    if (end == std::string_view::npos) return std::nullopt;
    at = static_cast<size_t>(rest.data() + end - content_type.data());
  }
  return std::nullopt;
}

// Calls field(name, value) for each "Name: value" line of a header, the first line (the
// WARC version or the HTTP status line) left out; a line that begins with a blank goes
// on the line before it.
template <class Field>
void ForEachField(std::string_view header, Field field) {
  std::string name;
  std::string value;
  bool have = false;
  size_t start = header.find('\n');
  while (start != std::string_view::npos && start + 1 < header.size()) {
    ++start;
    size_t end = header.find('\n', start);
    if (end == std::string_view::npos) end = header.size();
    const std::string_view line = header.substr(start, end - start);
    start = end < header.size() ? end : std::string_view::npos;
    if (TrimBlanks(line).empty()) break;
    if (line.front() == ' ' || line.front() == '\t') {
      if (have) value += " " + std::string(TrimBlanks(line));
      continue;
    }
    if (have) field(name, value);
    const size_t colon = line.find(':');
    have = colon != std::string_view::npos;
    if (!have) continue;
    name = TrimBlanks(line.substr(0, colon));
    value = TrimBlanks(line.substr(colon + 1));
  }
  if (have) field(name, value);
}

inline std::optional<uint64_t> ParseCount(std::string_view text, int base = 10) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace keyw::header_fields
