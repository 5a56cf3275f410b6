// The memo's text read from its bytes; see byte_memo_text.h.
#include "app/byte_memo_text.h"

#include <algorithm>
#include <cstring>

#include "app/window_services.h"
#include "platform/code_page.h"

namespace keyw {

std::shared_ptr<const ByteMemoText::Units> ByteMemoText::UnitsOfCurrentCodePage() {
  const CodePage& cp = CodePage::Current();
  if (!cp.IsUtf8() && !cp.IsSingleByte()) return nullptr;
  auto units = std::make_shared<Units>();
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    const QString shown = ToQt(std::string_view(&byte, 1));
    char16_t unit = shown.size() == 1 ? shown[0].unicode() : kNoUnit;
    // In UTF-8 a byte above 0x7F is part of a character of several; CR and LF come only
    // from themselves.
    if ((cp.IsUtf8() && b >= 0x80) || ((unit == u'\r' || unit == u'\n') && unit != b)) unit = kNoUnit;
    (*units)[static_cast<size_t>(b)] = unit;
  }
  // ASCII shows as itself, or the memo's lines would not be its bytes' lines.
  for (int b = 0; b < 0x80; ++b) {
    if ((*units)[static_cast<size_t>(b)] != b) return nullptr;
  }
  return units;
}

std::shared_ptr<const ByteMemoText> ByteMemoText::Make(std::shared_ptr<const std::string> bytes,
                                                       std::shared_ptr<const Units> units) {
  auto text = std::make_shared<ByteMemoText>(std::move(bytes), std::move(units));
  const std::string& b = *text->bytes_;
  const Units& unit = *text->units_;
  const size_t n = b.size();
  size_t breaks = 0;
  for (size_t i = 0; i < n; ++i) {
    const char c = b[i];
    if (unit[static_cast<unsigned char>(c)] == kNoUnit) return nullptr;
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

qsizetype ByteMemoText::LineOf(qsizetype position) const {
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

QString ByteMemoText::Mid(qsizetype position, qsizetype length) const {
  position = std::clamp<qsizetype>(position, 0, size_);
  length = std::clamp<qsizetype>(length, 0, size_ - position);
  QString out(length, Qt::Uninitialized);
  QChar* to = out.data();
  const Units& unit = *units_;
  // Every line break before position took one byte more than its "\n"; every CR is the
  // first byte of a line break, and the "\n" stands for both.
  const char* from = bytes_->data() + position + LineOf(position);
  for (qsizetype k = 0; k < length; ++from) {
    if (*from != '\r') to[k++] = QChar(unit[static_cast<unsigned char>(*from)]);
  }
  return out;
}

}  // namespace keyw
