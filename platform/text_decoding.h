// Pages in encodings other than the code page: an encoding looked up by a label in ICU's
// alias table, and a page's bytes decoded from it to UTF-8 by ICU's converters, a byte
// sequence that is not valid there read as U+FFFD and counted.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

struct UConverter;

namespace keyw {

// One thread's converters, opened as pages need them and kept for the pages after.
class TextDecoder {
 public:
  TextDecoder() = default;
  ~TextDecoder();
  TextDecoder(const TextDecoder&) = delete;
  TextDecoder& operator=(const TextDecoder&) = delete;

  // The encoding that label names, as ICU's alias table knows it (letter case, "-" and "_"
  // aside), by the name it is shown with: its MIME name, else its IANA name, else ICU's.
  // "" for a label that names no encoding, and for anything that is no plain name (a
  // blank, a "/", ICU's "," options), which ICU would otherwise read as more than a label.
  //   "cp1251" -> "windows-1251";  "koi8r" -> "KOI8-R";  "utf8" -> "UTF-8";  "x-klingon" -> ""
  std::string EncodingName(std::string_view label);

  // Whether an encoding (as EncodingName names it) reads ASCII text as that text, so that
  // a page can name it in its own markup: UTF-8 and windows-1251 do, UTF-16 does not.
  bool IsAsciiCompatible(const std::string& name);

  // Appends bytes decoded from the encoding name (as EncodingName names it) to out as
  // UTF-8. Each byte sequence that is not valid there is read as U+FFFD; returns how many
  // were. Throws std::bad_alloc when no converter can be had for a name EncodingName
  // gave, and Failure when ICU cannot convert at all.
  size_t Decode(const std::string& name, std::string_view bytes, std::string& out);

 private:
  UConverter* ConverterFor(const std::string& name);

  std::map<std::string, std::string, std::less<>> names_;  // label -> name; "" for none
  std::map<std::string, UConverter*, std::less<>> converters_;
  std::map<std::string, bool, std::less<>> ascii_compatible_;
  UConverter* utf8_ = nullptr;
};

}  // namespace keyw
