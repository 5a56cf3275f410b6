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

namespace {

// Calls line(begin, end) for every line of bytes (no NUL in them), as setting a line
// list's text splits them. The CR and LF bytes are found with memchr; the position of
// the next CR is kept until the walk passes it, so the text is read once.
template <typename Line>
void ForEachLine(std::string_view bytes, Line&& line) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  const char* next_cr = nullptr;  // nullptr: not looked for yet from p
  const char* next_lf = nullptr;
  while (p != end) {
    if (next_cr == nullptr || (next_cr != end && next_cr < p)) {
      const void* found = std::memchr(p, '\r', static_cast<size_t>(end - p));
      next_cr = found ? static_cast<const char*>(found) : end;
    }
    if (next_lf == nullptr || (next_lf != end && next_lf < p)) {
      const void* found = std::memchr(p, '\n', static_cast<size_t>(end - p));
      next_lf = found ? static_cast<const char*>(found) : end;
    }
    const char* stop = next_cr < next_lf ? next_cr : next_lf;
    line(p, stop);
    p = stop;
    if (p != end && *p == '\r') ++p;
    if (p != end && *p == '\n') ++p;
  }
}

}  // namespace

std::string LineListTextOf(std::string_view bytes) {
  if (const void* nul = std::memchr(bytes.data(), '\0', bytes.size())) {
    bytes = bytes.substr(0, static_cast<size_t>(static_cast<const char*>(nul) - bytes.data()));
  }
  size_t size = 0;
  ForEachLine(bytes, [&](const char* begin, const char* end) { size += static_cast<size_t>(end - begin) + 2; });
  std::string text;
  text.reserve(size);
  ForEachLine(bytes, [&](const char* begin, const char* end) {
    text.append(begin, static_cast<size_t>(end - begin));
    text.append("\r\n", 2);
  });
  return text;
}

}  // namespace keyw
