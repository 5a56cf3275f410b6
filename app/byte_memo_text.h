// The memo's text of a large page whose every byte shows as one UTF-16 unit (ASCII in
// UTF-8, every byte in a single-byte code page), read a piece at a time from the memo's
// own bytes instead of being decoded whole: a page of hundreds of megabytes would take
// twice its size again as UTF-16, and more while being decoded.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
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

}  // namespace keyw
