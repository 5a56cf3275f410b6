#include "corpus/page_encoding.h"

#include <utility>

#include "analysis/encoding_prescan.h"
#include "platform/code_page.h"
#include "platform/failure.h"

namespace keyw {

namespace {

std::string_view TrimAsciiSpace(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

bool IsUtf16(std::string_view name) { return name.starts_with("UTF-16"); }

std::string_view WhereShown(PrescannedEncoding::Where where) {
  return where == PrescannedEncoding::Where::kMeta ? "its <meta>" : "its XML declaration";
}

}  // namespace

std::string EncodingChoice::Shown() const {
  switch (kind) {
    case Kind::kAuto: return "auto";
    case Kind::kLocale: return "locale";
    case Kind::kNamed: break;
  }
  return name;
}

std::optional<EncodingChoice> EncodingChoice::Parse(std::string_view value) {
  if (value == "auto") return EncodingChoice{};
  if (value == "locale") return EncodingChoice{Kind::kLocale, ""};
  std::string name = PageDecoder(CodePage::Utf8(), EncodingChoice{}).EncodingOfLabel(value);
  if (name.empty()) return std::nullopt;
  return EncodingChoice{Kind::kNamed, std::move(name)};
}

std::string PageDecoding::Message(std::string_view path) const {
  if (refused_label.empty() && replaced == 0) return "";
  std::string message = "page " + Quoted(path) + " read as " + encoding;
  if (replaced > 0) message += " with replacement characters";
  message += ": ";
  if (!refused_label.empty()) {
    message += refused_where + " names " + Quoted(refused_label) + ", not an encoding it can be read in";
    if (replaced > 0) message += ", and ";
  }
  if (replaced > 0) {
    message += std::to_string(replaced) + (replaced == 1 ? " byte sequence is" : " byte sequences are") +
               " not valid " + encoding;
  }
  return message;
}

PageDecoder::PageDecoder(const CodePage& code_page, EncodingChoice choice)
    : code_page_(code_page), choice_(std::move(choice)) {
  locale_encoding_ = decoder_.EncodingName(code_page.Name());
  if (locale_encoding_.empty()) locale_encoding_ = code_page.Name();
}

std::string PageDecoder::EncodingOfLabel(std::string_view label) {
  label = TrimAsciiSpace(label);
  std::string lowered(label);
  for (char& c : lowered) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  // ICU has no converter of its own for it; its high bytes are no letters in browsers
  // either, and windows-1252 is what the HTML standard reads it as in a <meta>.
  if (lowered == "x-user-defined") return "windows-1252";
  std::string name = decoder_.EncodingName(label);
  // Pages that say ISO-8859-1 or ASCII are written in windows-1252 ("smart quotes", the
  // euro sign at 0x80), which reads ISO-8859-1's letters alike; browsers have read them so
  // for decades, and so do we rather than count C1 controls or call 0x80 not valid.
  if (name == "ISO-8859-1" || name == "US-ASCII") return "windows-1252";
  if (name == "ISO-8859-9") return "windows-1254";
  // The same for the East Asian encodings that grew supersets: pages labelled GB2312 or
  // GBK are read as GB18030, which holds both, those labelled EUC-KR as Windows' code
  // page 949.
  if (name == "GB2312" || lowered == "gbk" || lowered == "x-gbk") return "GB18030";
  if (name == "EUC-KR") return "windows-949";
  // A transport's "UTF-16" has no byte order mark to say which; browsers read it as
  // little-endian, where ICU would take big-endian.
  if (name == "UTF-16") return "UTF-16LE";
  return name;
}

std::string PageDecoder::EncodingOfDeclaration(std::string_view label) {
  std::string name = EncodingOfLabel(label);
  if (name.empty()) return name;
  if (IsUtf16(name)) return "UTF-8";
  if (!decoder_.IsAsciiCompatible(name)) return "";
  return name;
}

std::string_view PageDecoder::Decode(std::string_view bytes, std::string_view charset, bool plain_text,
                                     std::string& scratch) {
  decoding_ = PageDecoding{};
  if (choice_.kind == EncodingChoice::Kind::kLocale) {
    // As before pages had encodings of their own: a byte not valid in the code page is
    // kept apart (CodePage::kInvalidByteBase), and nothing is told.
    decoding_.encoding = locale_encoding_;
    return code_page_.IsUtf8() && IsValidUtf8(bytes) ? bytes : code_page_.AsUtf8(bytes, scratch);
  }
  std::string encoding;
  if (choice_.kind == EncodingChoice::Kind::kNamed) {
    encoding = choice_.name;
  } else if (bytes.starts_with("\xEF\xBB\xBF")) {
    encoding = "UTF-8";
    bytes.remove_prefix(3);
  } else if (bytes.starts_with("\xFF\xFE")) {
    encoding = "UTF-16LE";
    bytes.remove_prefix(2);
  } else if (bytes.starts_with("\xFE\xFF")) {
    encoding = "UTF-16BE";
    bytes.remove_prefix(2);
  } else {
    // A label passed over is told only when nothing else was followed instead.
    std::string refused_label;
    std::string_view refused_where;
    if (!charset.empty()) {
      encoding = EncodingOfLabel(charset);
      if (encoding.empty()) {
        refused_label = charset;
        refused_where = "its Content-Type";
      }
    }
    if (encoding.empty() && !plain_text) {
      const PrescannedEncoding declared =
          PrescanEncoding(bytes, [this](std::string_view label) { return !EncodingOfDeclaration(label).empty(); });
      if (declared.label) {
        encoding = declared.where == PrescannedEncoding::Where::kUtf16XmlDeclaration
                       ? *declared.label
                       : EncodingOfDeclaration(*declared.label);
      } else if (declared.refused_label && refused_label.empty()) {
        refused_label = *declared.refused_label;
        refused_where = WhereShown(declared.refused_where);
      }
    }
    if (encoding.empty()) {
      encoding = locale_encoding_;
      decoding_.refused_label = std::move(refused_label);
      decoding_.refused_where = refused_where;
    }
  }
  decoding_.encoding = encoding;
  // Most pages are UTF-8 already, and are their own UTF-8.
  if (encoding == "UTF-8" && IsValidUtf8(bytes)) return bytes;
  scratch.clear();
  decoding_.replaced = decoder_.Decode(encoding, bytes, scratch);
  return scratch;
}

}  // namespace keyw
