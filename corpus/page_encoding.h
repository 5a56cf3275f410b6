// The encoding each page is read in for its visible words (--encoding), and the page's
// bytes decoded from it to UTF-8. With --encoding auto a page is read as a browser reads
// it: a byte order mark first, then the charset its transport names (a WARC response's
// HTTP Content-Type), then its own <meta> or XML declaration (analysis/encoding_prescan.h;
// not for a plain text), else the locale's code page. The report, the keyword rows and the
// rest of the JSON keep the locale's code page whatever this says.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text_decoding.h"

namespace keyw {

class CodePage;

// What --encoding asks for.
struct EncodingChoice {
  enum class Kind {
    kAuto,    // each page's own, as a browser finds it
    kLocale,  // the locale's code page for every page, a byte not valid there kept apart
    kNamed,   // one encoding for every page, whatever it declares
  };
  Kind kind = Kind::kAuto;
  std::string name;  // kNamed: the encoding, as TextDecoder::EncodingName names it

  // "auto", "locale" or the name: as a part records the choice.
  std::string Shown() const;
  // The choice an --encoding value makes ("auto", "locale", or a label such as "cp1251");
  // nullopt for a label that names no encoding.
  static std::optional<EncodingChoice> Parse(std::string_view value);
  bool operator==(const EncodingChoice&) const = default;
};

// How one page was read.
struct PageDecoding {
  std::string encoding;  // the encoding it was read in, as shown ("windows-1251")
  // A label the page (or its transport) named, which names no encoding it can be read in,
  // so that it was read in the locale's code page; where it named it ("its <meta>").
  std::string refused_label;
  std::string refused_where;
  size_t replaced = 0;  // byte sequences not valid in the encoding, read as U+FFFD

  // The message that tells the user of a page read with replacement characters, or not
  // in the encoding it names; "" when there is nothing to tell.
  //   page "a.htm" read as UTF-8 with replacement characters: 2 byte sequences are not valid UTF-8
  //   page "b.htm" read as windows-1251: its <meta> names "x-klingon", not an encoding it can be read in
  std::string Message(std::string_view path) const;
};

// One thread's means of decoding its pages.
class PageDecoder {
 public:
  // code_page outlives the decoder.
  PageDecoder(const CodePage& code_page, EncodingChoice choice);

  // Page's bytes as UTF-8: a view into bytes where they are valid UTF-8 already, else
  // into scratch. charset: what its transport names ("" for nothing); plain_text: a *.txt
  // file, which has no markup to declare anything. Decoding() then says how it was read.
  std::string_view Decode(std::string_view bytes, std::string_view charset, bool plain_text, std::string& scratch);

  const PageDecoding& Decoding() const { return decoding_; }

  // The encoding a label names for a page, as browsers read labels: ISO-8859-1, US-ASCII
  // and their aliases as windows-1252, ISO-8859-9 as windows-1254, x-user-defined as
  // windows-1252; "" when it names none.
  std::string EncodingOfLabel(std::string_view label);

 private:
  // The encoding a page's own markup may name: UTF-16 there means UTF-8 (the markup was
  // read as ASCII), and an encoding that does not read ASCII as ASCII is none.
  std::string EncodingOfDeclaration(std::string_view label);

  const CodePage& code_page_;
  EncodingChoice choice_;
  std::string locale_encoding_;  // the code page's encoding, as shown
  TextDecoder decoder_;
  PageDecoding decoding_;
};

}  // namespace keyw
