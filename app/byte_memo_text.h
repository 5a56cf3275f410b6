// The memo's text of a large page whose every byte shows as one UTF-16 unit (ASCII in
// UTF-8, every byte in a single-byte code page), read a piece at a time from the memo's
// own bytes instead of being decoded whole: a page of hundreds of megabytes would take
// twice its size again as UTF-16, and more while being decoded. Also the decoding of
// the memo's bytes for a text the memo holds whole, a slice at a time, and how long the
// shown text of some of them is.
#pragma once

#include <QStringView>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/memo_box.h"

namespace keyw {

class ByteMemoText final : public MemoText {
 public:
  // The unit each byte shows as; kNoUnit for a byte that is not one unit by itself. CR
  // and LF must show as themselves, and no other byte as either.
  using Units = std::array<char16_t, 256>;
  static constexpr char16_t kNoUnit = 0xFFFF;
  // One unit per byte where the code page shows ASCII as itself: ASCII alone in UTF-8,
  // every byte that decodes to one unit in a single-byte code page. Null in any other
  // code page.
  static std::shared_ptr<const Units> UnitsOfCurrentCodePage();

  // The text that the memo shows for bytes (lines each followed by CR LF): every CR LF
  // one "\n", none after the last line, each other byte its unit. Null when a byte has
  // no unit or a CR or LF stands alone. With ASCII as units:
  //   "a\r\nb\r\n" -> "a\nb" (lines at 0 and 2),  "a\r\n\r\n" -> "a\n",  "" -> "",
  //   "a\rb\r\n" -> null,  "\xC3\xA9\r\n" -> null
  static std::shared_ptr<const ByteMemoText> Make(std::shared_ptr<const std::string> bytes,
                                                  std::shared_ptr<const Units> units);

  qsizetype Size() const override { return size_; }
  qsizetype LineCount() const override { return static_cast<qsizetype>(starts_.size()); }
  // Each line before line i gave its text and one "\n" for its two bytes of line break.
  qsizetype LineStart(qsizetype line) const override {
    return static_cast<qsizetype>(starts_[static_cast<size_t>(line)]) - line;
  }
  qsizetype LineOf(qsizetype position) const override;
  // Any length the text holds, as a text held whole gives it.
  QString Mid(qsizetype position, qsizetype length) const override;

  ByteMemoText(std::shared_ptr<const std::string> bytes, std::shared_ptr<const Units> units)
      : bytes_(std::move(bytes)), units_(std::move(units)) {}

 private:
  std::shared_ptr<const std::string> bytes_;
  std::shared_ptr<const Units> units_;
  std::vector<uint64_t> starts_;  // the byte where each line begins
  qsizetype size_ = 0;
};

// Calls take(units) for the shown characters of each slice of bytes: the bytes decoded
// in the current code page, as UTF-16. The slices are of about 64 KB where the text
// allows, and none splits a character or a CR LF, so that a large text is decoded
// without a second whole copy of it.
void ForEachDecodedSlice(std::string_view bytes, const std::function<void(QStringView units)>& take);

// The unit of each byte that shows as one in the code page, or null (see ByteMemoText):
// UnitsOfCurrentCodePage(), made once.
const std::shared_ptr<const ByteMemoText::Units>& ByteUnits();

// How many characters of the memo's shown text the bytes make: UTF-16 units, with each
// CR LF as one line break. In UTF-8: "a\r\nb" -> 3,  "\xC3\xA9" -> 1,  "" -> 0
qsizetype ShownLength(std::string_view bytes);

}  // namespace keyw
