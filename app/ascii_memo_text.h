// The memo's text of a large page of ASCII text, read a piece at a time from the memo's
// own bytes instead of being decoded whole: a page of hundreds of megabytes would take
// twice its size again as UTF-16, and a second time while being decoded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/memo_box.h"

namespace keyw {

class AsciiMemoText final : public MemoText {
 public:
  // The text that the memo shows for bytes (lines each followed by CR LF): every CR LF
  // one "\n", none after the last line. Null unless every byte is ASCII and every CR and
  // LF stands in a CR LF; the code page must show ASCII as itself.
  //   "a\r\nb\r\n" -> "a\nb" (lines 0 and 2),  "a\r\n\r\n" -> "a\n",  "" -> "",
  //   "a\rb\r\n" -> null,  "\xC3\xA9\r\n" -> null
  static std::shared_ptr<const AsciiMemoText> Make(std::shared_ptr<const std::string> bytes);

  qsizetype Size() const override { return size_; }
  qsizetype LineCount() const override { return static_cast<qsizetype>(starts_.size()); }
  // Each line before line i gave its text and one "\n" for its two bytes of line break.
  qsizetype LineStart(qsizetype line) const override {
    return static_cast<qsizetype>(starts_[static_cast<size_t>(line)]) - line;
  }
  qsizetype LineOf(qsizetype position) const override;
  // Any length the text holds, as a text held whole gives it.
  QString Mid(qsizetype position, qsizetype length) const override;

  explicit AsciiMemoText(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}

 private:
  std::shared_ptr<const std::string> bytes_;
  std::vector<uint64_t> starts_;  // the byte where each line begins
  qsizetype size_ = 0;
};

}  // namespace keyw
