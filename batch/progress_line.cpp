/*
 * Redraws one terminal line in place: an update asks Due whether 100 ms have passed since the last
 * draw, then Draw returns to the line's start, erases it and writes the new text. Clear erases the
 * line and makes the next update due at once.
 */
#include "batch/progress_line.h"

#include <ostream>

#include "formats/terminal_text.h"
#include "platform/code_page.h"

namespace keyw {

void ProgressLine::Searching(size_t found) {
  if (!enabled_ || !Due()) return;
  Draw("searching: " + std::to_string(found) + " found");
}

void ProgressLine::Analysed(size_t done, size_t total, std::string_view path) {
  if (!enabled_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // At done == total the line is drawn even within the interval, so the final count shows; a total
  // of 0 leaves only the interval to decide.
  if (!Due() && done != total) return;
  Draw(std::to_string(done) + (total == 0 ? "" : "/" + std::to_string(total)) + " " + Shown(path));
}

void ProgressLine::Clear() {
  if (!enabled_ || !drawn_) return;
  err_ << "\r\x1b[K";
  err_.flush();
  drawn_ = false;
}

bool ProgressLine::Due() {
  const auto now = std::chrono::steady_clock::now();
  if (drawn_ && now - last_ < kInterval) return false;
  last_ = now;
  return true;
}

std::string ProgressLine::Shown(std::string_view path) {
  if (path.size() > kShownPathBytes) {
    path = path.substr(path.size() - kShownPathBytes);
    // Start on a whole UTF-8 character rather than on one's continuation bytes.
    while (!path.empty() && (static_cast<unsigned char>(path.front()) & 0xC0) == 0x80) path.remove_prefix(1);
  }
  return ForTerminal(path, CodePage::Current());
}

void ProgressLine::Draw(const std::string& text) {
  err_ << "\r\x1b[K" << text;
  err_.flush();
  drawn_ = true;
}

}  // namespace keyw
