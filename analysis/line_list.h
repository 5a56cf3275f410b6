// The line list: an ordered list of byte strings that can also be read and set as one
// text, its text form. Every analysis step hands its text to the next one in a line
// list, and the split and join rules below decide what becomes a separate word.
//
// Text form (read): every entry followed by CR LF, the last one too.
//   {}          -> ""
//   {""}        -> "\r\n"
//   {"a", ""}   -> "a\r\n\r\n"
// Setting the text form splits at CR LF, a lone CR and a lone LF; a line break at the
// very end yields no empty last entry; everything from the first NUL on is dropped:
//   ""                 -> {}
//   "a", "a\r\n"       -> {"a"}
//   "a\r\n\r\n"        -> {"a", ""}
//   "\r\n"             -> {""}
//   "a\rb\nc\r\nd"     -> {"a", "b", "c", "d"}
//   "a\n\rb"           -> {"a", "", "b"}      (LF then CR is two line ends)
//   "a\0b"             -> {"a"}
// Entries that came from a text form never hold CR, LF or NUL; appended entries are
// stored as given, line breaks included, and split only when the text form is read and
// set again.
//
// Entries are packed into one buffer: views returned by At() stay valid until the list
// is next changed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace keyw {

class LineList {
 public:
  LineList() = default;

  size_t Count() const { return ends_.size(); }
  bool Empty() const { return ends_.empty(); }

  // Entry i. Throws Failure "List index out of bounds (i)" for i < 0 or i >= Count();
  // the list is unchanged.
  std::string_view At(long long i) const;

  // Entry i without the bounds check, for loops that know i < Count().
  std::string_view operator[](size_t i) const {
    const size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(buffer_).substr(begin, ends_[i] - begin);
  }

  // Adds s unchanged as the new last entry and returns its index (the old Count()).
  size_t Append(std::string_view s);

  void Clear();
  // Clear, and the room the entries took goes back too (Clear keeps it for a refill).
  void Release();
  void CopyFrom(const LineList& src);
  void Swap(LineList& other) noexcept;

  // Reserves room for about `entries` entries of `bytes` bytes in all.
  void Reserve(size_t entries, size_t bytes);

  std::string Text() const;
  void SetText(std::string_view text);

  // Reads the file's bytes, as they are (no byte order mark is recognised), and sets
  // them as the text form. Throws Failure "Cannot open file ..." / "Stream read error";
  // the list is then unchanged.
  void LoadFromFile(const std::string& path);

  // Writes the text form to the file, replacing it whole (see WriteFileReplacing).
  void SaveToFile(const std::string& path) const;

  // Total bytes of all entries, without line breaks.
  size_t ByteSize() const { return buffer_.size(); }
  // All entries back to back: every view that operator[] and At() give lies in it.
  std::string_view Bytes() const { return buffer_; }

 private:
  std::string buffer_;        // entries back to back
  std::vector<size_t> ends_;  // end offset of each entry in buffer_
};

}  // namespace keyw
