// The markup parser: finds the text that stands between tags. A rule names a start text
// and an end text; every occurrence of the start text gives one match, whose fragment
// runs from just after it up to the first end text found at or after the start text's
// own position (empty when there is none or when that lies before the content). The
// program's one rule is ">" ... "<": one fragment per ">" in the text, in text order,
// overlapping where a ">" stands inside the text after a tag.
//
// A file is read as a line list reads it (line breaks turned into CR LF, a CR LF after
// the last line, nothing from the first NUL on), and only regular files are read: a
// missing name, a folder, a pipe or a device yields nothing and no failure.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/line_list.h"

namespace keyw {

class TagTextParser {
 public:
  // key: the rule's name; results: the fragment; original_line: the whole scanned text.
  using KeyFoundHandler = std::function<void(std::string_view key, std::string_view results,
                                             std::string_view original_line)>;

  // A scan of a text (ScanText, ScanFile, ScanCurrentFile) hands every fragment on by
  // itself, so its fragments may add up to at most this many times the scanned text's
  // size plus kOverlapAllowanceBytes; past that the scan delivers nothing and fails with
  // "Cannot scan file "<absolute path>". Its text fragments overlap too much." The scans
  // of bytes as read have no such bound: see ScanFileBytesRawFragments.
  static constexpr unsigned long long kOverlapFactor = 16;
  static constexpr unsigned long long kOverlapAllowanceBytes = 64ull << 20;

  // True when fragments of fragment_bytes in all, cut from a text of text_bytes, pass
  // that bound.
  static bool FragmentsOverlapTooMuch(unsigned long long fragment_bytes, unsigned long long text_bytes);

  TagTextParser() = default;
  TagTextParser(const TagTextParser&) = delete;
  TagTextParser& operator=(const TagTextParser&) = delete;

  // The rule lines, read in groups of five: key, start text, end text, a stored number
  // (decimal, kept but without effect) and the cut mode (only 0 is supported). The rule
  // set is built from them when a scan finds it empty.
  void SetParser(const LineList& lines);

  void SetOnKeyFound(KeyFoundHandler handler) { on_key_found_ = std::move(handler); }

  // A scan of a file (ScanFile, ScanCurrentFile, SetFileName) whose fragments add up to
  // more than kOverlapHandedFactor times its text form plus kOverlapHandedAllowance
  // hands that text to this handler instead, and delivers no fragment (nor fails at
  // the bound); for a caller that can take such a text whole (see FragmentMemo and
  // WordNormaliser::AddStretchFragments). Only with the program's one-byte rule.
  static constexpr unsigned long long kOverlapHandedFactor = 2;
  static constexpr unsigned long long kOverlapHandedAllowance = 1ull << 20;
  using OverlapHandler = std::function<void(std::string text)>;
  void SetOnOverlap(OverlapHandler handler) { on_overlap_ = std::move(handler); }

  const std::string& FileName() const { return file_name_; }

  // Stores path and scans that file at once, unless path equals the stored name byte
  // for byte, in which case nothing happens. Throws as ScanCurrentFile.
  void SetFileName(const std::string& path);

  // Stores path as FileName() without scanning: for callers that scan it next anyway.
  void SetFileNameWithoutScan(const std::string& path) { file_name_ = path; }

  // Scans the file named by FileName(), always. Throws Failure "Cannot open file ..."
  // (before any fragment is delivered) when the file exists but cannot be read.
  void ScanCurrentFile();

  // Scans the file at path in the same way, without storing path as FileName(): for
  // callers that analyse a file once and keep no parser state.
  void ScanFile(const std::string& path);

  // Scans the file at path as ScanFile does and hands each fragment to handler, in the
  // same order and with the same failures, without the whole scanned text: with the
  // program's one-byte rule the fragments are cut from the bytes as read and only those
  // holding line breaks are rewritten, so no copy of the file's text is made.
  using FragmentHandler = std::function<void(std::string_view fragment)>;
  void ScanFileFragments(const std::string& path, const FragmentHandler& handler);

  // The same for bytes as read from a file (line breaks not yet turned into CR LF).
  void ScanFileBytesFragments(std::string_view bytes, const FragmentHandler& handler);

  // The same, but each fragment as it stands in the bytes: a lone CR or LF in it is not
  // turned into CR LF (the word step treats CR, LF and CR LF alike), so nothing is copied.
  //
  // With the program's one-byte rule, the fragments of the start bytes that share an end
  // byte overlap: each after the first is a tail of the first. When stretch_handler is
  // given, such fragments (two or more, adding up to several times the first's length)
  // go to it as the first of them and their number, instead of one by one to handler: a
  // page of many start bytes before each end byte then costs time in proportion to its
  // size, not to its fragments' length together. every_stretch_whole hands it every
  // stretch of two or more, however short (for tests of the stretch handler).
  using StretchHandler = std::function<void(std::string_view first_fragment, unsigned long long fragments)>;
  void ScanFileBytesRawFragments(std::string_view bytes, const FragmentHandler& handler,
                                 const StretchHandler* stretch_handler = nullptr, bool every_stretch_whole = false);

  // Scans text as it stands (no line-break rules applied); path is only for messages.
  void ScanText(std::string_view text, std::string_view path_for_messages = {});

 private:
  struct Rule {
    std::string key, start, end;
    long long number = 0;
    int cut_mode = 0;
  };
  struct Match {
    size_t start;
    size_t content_start;
    size_t content_end;  // npos: no end text
    size_t rule;
  };

  class OneByteRuleScan;

  void BuildRules();
  void ScanBytes(std::string_view raw, bool canonical_breaks, const FragmentHandler& handler,
                 const StretchHandler* stretch_handler, bool every_stretch_whole);
  bool HasOneByteRule() const;
  // bounded_path: the path for the overlap bound's message; none, no bound.
  void ScanTextWith(std::string_view text, std::optional<std::string_view> bounded_path,
                    const KeyFoundHandler& handler);

  LineList parser_lines_;
  std::vector<Rule> rules_;
  std::string file_name_;
  KeyFoundHandler on_key_found_;
  OverlapHandler on_overlap_;
};

}  // namespace keyw
