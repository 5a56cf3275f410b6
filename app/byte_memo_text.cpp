// The memo's text read from its bytes, and the decoding of bytes for a text shown
// whole; see byte_memo_text.h.
#include "app/byte_memo_text.h"

#include <algorithm>
#include <cstring>
#include <string>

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

namespace {
// Calls take(slice) for consecutive slices of text of about 64 KB that end just after a
// CR LF (or at the text's end), so that no slice splits a character or a line break,
// and decoding a large text never needs a second whole copy of it. With
// cut_after_ascii (a code page where an ASCII byte is always a whole character), a
// slice with no CR LF near its end ends after an ASCII byte other than CR instead, so
// that a long line is decoded a slice at a time too.
template <typename Take>
void ForEachSlice(std::string_view text, bool cut_after_ascii, Take take) {
  constexpr size_t kSlice = size_t{1} << 16;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.size();
    if (at + kSlice < text.size()) {
      const std::string_view near = cut_after_ascii ? text.substr(0, at + 2 * kSlice) : text;
      const size_t crlf = near.find("\r\n", at + kSlice);
      if (crlf != std::string_view::npos) {
        end = crlf + 2;
      } else if (cut_after_ascii) {
        for (size_t i = at + kSlice; i < text.size(); ++i) {
          const auto c = static_cast<unsigned char>(text[i]);
          if (c < 0x80 && c != '\r') {
            end = i + 1;
            break;
          }
        }
      }
    }
    take(text.substr(at, end - at));
    at = end;
  }
}

// True when every ASCII byte decodes to itself in the code page, so that ASCII text can
// be shown without decoding it character by character.
bool AsciiDecodesToItself(const CodePage& cp) {
  if (!cp.IsUtf8() && !cp.IsSingleByte()) return false;  // a trail byte may look like ASCII
  for (int b = 0; b < 0x80; ++b) {
    const char byte = static_cast<char>(b);
    size_t length = 0;
    if (cp.DecodeAt(std::string_view(&byte, 1), 0, &length) != static_cast<char32_t>(b)) return false;
  }
  return true;
}
}  // namespace

void ForEachDecodedSlice(std::string_view bytes, const std::function<void(QStringView units)>& take) {
  const CodePage& cp = CodePage::Current();
  static const bool ascii_as_is = AsciiDecodesToItself(cp);
  std::u16string ascii;
  ForEachSlice(bytes, ascii_as_is, [&](std::string_view slice) {
    if (ascii_as_is && IsAscii(slice)) {
      ascii.assign(slice.begin(), slice.end());
      take(QStringView(ascii));
    } else {
      const QString decoded = ToQt(slice);
      take(QStringView(decoded));
    }
  });
}

const std::shared_ptr<const ByteMemoText::Units>& ByteUnits() {
  static const std::shared_ptr<const ByteMemoText::Units> units = ByteMemoText::UnitsOfCurrentCodePage();
  return units;
}

qsizetype ShownLength(std::string_view bytes) {
  qsizetype length = 0;
  const ByteMemoText::Units* units = ByteUnits().get();
  if (units != nullptr && std::all_of(bytes.begin(), bytes.end(), [units](char c) {
        return (*units)[static_cast<unsigned char>(c)] != ByteMemoText::kNoUnit;
      })) {
    length = static_cast<qsizetype>(bytes.size());  // one unit a byte, without decoding
  } else {
    ForEachDecodedSlice(bytes, [&length](QStringView units) { length += units.size(); });
  }
  for (size_t at = bytes.find("\r\n"); at != std::string_view::npos; at = bytes.find("\r\n", at + 2)) --length;
  return length;
}

}  // namespace keyw
