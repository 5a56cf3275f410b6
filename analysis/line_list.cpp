/*
 * Holds the entries as one byte buffer plus an array of end offsets, so an entry begins where the
 * one before it ends and every change must keep the two in step. Reading the text form writes the
 * entries out with line breaks; setting it, also from a file, splits the text and appends piece by
 * piece.
 */
#include "analysis/line_list.h"

#include <cstring>

#include "platform/failure.h"
#include "platform/file_reading.h"
#include "platform/file_replacing.h"

namespace keyw {

std::string_view LineList::At(long long i) const {
  if (i < 0 || static_cast<unsigned long long>(i) >= ends_.size()) {
    throw Failure("List index out of bounds (" + std::to_string(i) + ")");
  }
  return (*this)[static_cast<size_t>(i)];
}

size_t LineList::Append(std::string_view s) {
  buffer_.append(s);
  ends_.push_back(buffer_.size());
  return ends_.size() - 1;
}

void LineList::Clear() {
  buffer_.clear();
  ends_.clear();
}

void LineList::Release() {
  std::string().swap(buffer_);
  std::vector<size_t>().swap(ends_);
}

void LineList::CopyFrom(const LineList& src) {
  if (this == &src) return;
  buffer_ = src.buffer_;
  ends_ = src.ends_;
}

void LineList::Swap(LineList& other) noexcept {
  buffer_.swap(other.buffer_);
  ends_.swap(other.ends_);
}

void LineList::Reserve(size_t entries, size_t bytes) {
  ends_.reserve(entries);
  buffer_.reserve(bytes);
}

std::string LineList::Text() const {
  std::string text;
  // Two more bytes per entry for its CR LF, filled exactly: {"a", ""} takes 1 + 2 * 2 = 5.
  text.resize(buffer_.size() + 2 * ends_.size());
  char* out = text.data();
  size_t begin = 0;
  for (const size_t end : ends_) {
    std::memcpy(out, buffer_.data() + begin, end - begin);
    out += end - begin;
    *out++ = '\r';
    *out++ = '\n';
    begin = end;
  }
  return text;
}

void LineList::SetText(std::string_view text) {
  // text must not view this list's own buffer, which is emptied before the split reads it.
  Clear();
  const size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  buffer_.reserve(text.size());
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end) {
    const char* start = p;
    while (p != end && *p != '\r' && *p != '\n') ++p;
    Append(std::string_view(start, static_cast<size_t>(p - start)));
    // Testing CR before LF takes CR LF as one break.
    if (p != end && *p == '\r') ++p;
    if (p != end && *p == '\n') ++p;
  }
}

void LineList::LoadFromFile(const std::string& path) {
  // The read finishes before SetText clears anything, so a failed read leaves the entries alone.
  const std::string bytes = ReadWholeFile(path);
  SetText(bytes);
}

void LineList::SaveToFile(const std::string& path) const { WriteFileReplacing(path, Text()); }

}  // namespace keyw
