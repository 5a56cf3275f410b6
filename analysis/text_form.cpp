#include "analysis/text_form.h"

#include <cstring>

namespace keyw {

std::string_view TrimText(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  return text.substr(begin, end - begin);
}

std::string LineListTextOf(std::string_view bytes) {
  if (const void* nul = std::memchr(bytes.data(), '\0', bytes.size())) {
    bytes = bytes.substr(0, static_cast<size_t>(static_cast<const char*>(nul) - bytes.data()));
  }
  std::string text;
  // Most files hold CR LF or LF breaks; a little headroom covers the LF-only case for
  // typical line lengths without a second pass to count them.
  text.reserve(bytes.size() + bytes.size() / 16 + 2);
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p != end) {
    const char* start = p;
    while (p != end && *p != '\r' && *p != '\n') ++p;
    text.append(start, static_cast<size_t>(p - start));
    text.append("\r\n", 2);
    if (p != end && *p == '\r') ++p;
    if (p != end && *p == '\n') ++p;
  }
  return text;
}

}  // namespace keyw
