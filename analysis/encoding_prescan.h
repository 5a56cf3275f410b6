// What a page's own first bytes say of its encoding, read as a browser reads them before
// it decodes the page: the HTML standard's prescan of the first 1,024 bytes for
//   <meta charset="windows-1251">
//   <meta http-equiv="Content-Type" content="text/html; charset=koi8-r">
// (attributes in any order and case, quoted or not, comments and other tags passed
// over), else an XML declaration at the very start (<?xml version="1.0"
// encoding="windows-1251"?>), else an XML declaration in UTF-16 without a byte order mark.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace keyw {

// The bytes the prescan looks at.
inline constexpr size_t kPrescanBytes = 1024;

struct PrescannedEncoding {
  // kUtf16XmlDeclaration: the bytes begin "<?x" in UTF-16 (the label is "UTF-16LE" or
  // "UTF-16BE"), so they are UTF-16 whatever they declare.
  enum class Where { kMeta, kXmlDeclaration, kUtf16XmlDeclaration };
  // The label of the declaration followed (as written, but lower case in a <meta>, as
  // the standard reads attributes); nullopt: none was.
  std::optional<std::string> label;
  Where where = Where::kMeta;
  // The first declaration passed over because `usable` refused its label, when none was
  // followed before it: a page that names no encoding it can be read in is told so.
  std::optional<std::string> refused_label;
  Where refused_where = Where::kMeta;
};

// Prescans the first kPrescanBytes of page. A declaration is followed when usable(label)
// says its label names an encoding a page can be read in; else the scan goes on, as a
// browser passes over a label it does not know. A declaration cut off by the end of those
// bytes is none.
//   "<meta charset=KOI8-R>" -> "koi8-r";  "<!-- <meta charset=x> -->" -> nullopt
PrescannedEncoding PrescanEncoding(std::string_view page, const std::function<bool(std::string_view label)>& usable);

}  // namespace keyw
