// The memo's text read from its ASCII bytes; see ascii_memo_text.h.
#include "app/ascii_memo_text.h"

#include <algorithm>
#include <cstring>

namespace keyw {

std::shared_ptr<const AsciiMemoText> AsciiMemoText::Make(std::shared_ptr<const std::string> bytes) {
  auto text = std::make_shared<AsciiMemoText>(std::move(bytes));
  const std::string& b = *text->bytes_;
  const size_t n = b.size();
  size_t breaks = 0;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(b[i]);
    if (c >= 0x80) return nullptr;
    if (c == '\r') {
      if (i + 1 == n || b[i + 1] != '\n') return nullptr;
      ++i;
      ++breaks;
    } else if (c == '\n') {
      return nullptr;
    }
  }
  // A line after every line break but a final one.
  const bool final_break = n >= 2 && b[n - 2] == '\r' && b[n - 1] == '\n';
  text->starts_.reserve(breaks + 1);
  text->starts_.push_back(0);
  for (const char* at = b.data(); (at = static_cast<const char*>(std::memchr(at, '\n', b.data() + n - at))) != nullptr;) {
    ++at;
    if (at != b.data() + n) text->starts_.push_back(static_cast<uint64_t>(at - b.data()));
  }
  text->size_ = static_cast<qsizetype>(n - breaks) - (final_break ? 1 : 0);
  return text;
}

qsizetype AsciiMemoText::LineOf(qsizetype position) const {
  // The last line whose start is at or before position.
  qsizetype low = 0;
  qsizetype high = LineCount();
  while (high - low > 1) {
    const qsizetype mid = low + (high - low) / 2;
    if (LineStart(mid) <= position) {
      low = mid;
    } else {
      high = mid;
    }
  }
  return low;
}

QString AsciiMemoText::Mid(qsizetype position, qsizetype length) const {
  position = std::clamp<qsizetype>(position, 0, size_);
  length = std::clamp<qsizetype>(length, 0, size_ - position);
  QString out(length, Qt::Uninitialized);
  QChar* to = out.data();
  // Every line break before position took one byte more than its "\n"; every CR is the
  // first byte of a line break, and the "\n" stands for both.
  const char* from = bytes_->data() + position + LineOf(position);
  for (qsizetype k = 0; k < length; ++from) {
    if (*from != '\r') to[k++] = QLatin1Char(*from);
  }
  return out;
}

}  // namespace keyw
