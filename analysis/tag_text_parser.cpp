// The markup parser's scan. Matches are found rule by rule, ordered by their start and
// only then delivered, so that the fragments of one scan are fixed before the handler
// (which pumps the window's events) first runs. The program's own rule, one byte to one
// byte, takes a path that needs no match list: the fragments of the ">" bytes between
// two "<" bytes all end at the second one, so two memchr walks over the text find them
// all, the first to add up their length against the overlap bound, the second to
// deliver them.
#include "analysis/tag_text_parser.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "analysis/text_form.h"
#include "platform/failure.h"
#include "platform/file_io.h"

namespace keyw {

namespace {

long long ToInteger(std::string_view text) {
  const std::string_view digits = TrimText(text);
  long long value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
    throw Failure("'" + std::string(text) + "' is not a valid integer value");
  }
  return value;
}

// Calls visit(content_start, content_end) for every occurrence of `start` in text, in
// text order, where content_end is the first `end` byte after it (npos when none).
template <typename Visit>
void ForEachOneByteMatch(std::string_view text, char start, char end, Visit&& visit) {
  const char* const base = text.data();
  const char* const limit = base + text.size();
  const char* p = base;
  while (p != limit) {
    const void* found_end = std::memchr(p, end, static_cast<size_t>(limit - p));
    const char* segment_end = found_end ? static_cast<const char*>(found_end) : limit;
    const size_t content_end = found_end ? static_cast<size_t>(segment_end - base) : std::string_view::npos;
    // Every start byte before segment_end has segment_end as its end text.
    for (const char* q = p; q != segment_end;) {
      const void* found = std::memchr(q, start, static_cast<size_t>(segment_end - q));
      if (!found) break;
      q = static_cast<const char*>(found) + 1;
      visit(static_cast<size_t>(q - base), content_end);
    }
    p = found_end ? segment_end + 1 : limit;
  }
}

std::string OverlapMessage(std::string_view path) {
  return "Cannot scan file \"" + AbsolutePath(path) + "\". Its text fragments overlap too much.";
}

}  // namespace

bool TagTextParser::FragmentsOverlapTooMuch(unsigned long long fragment_bytes,
                                            unsigned long long text_bytes) {
  return fragment_bytes > kOverlapFactor * text_bytes + kOverlapAllowanceBytes;
}

void TagTextParser::SetParser(const LineList& lines) {
  parser_lines_.CopyFrom(lines);
  rules_.clear();
}

void TagTextParser::BuildRules() {
  rules_.clear();
  for (size_t i = 0; i + 5 <= parser_lines_.Count(); i += 5) {
    Rule rule;
    rule.key = parser_lines_[i];
    rule.start = parser_lines_[i + 1];
    rule.end = parser_lines_[i + 2];
    rule.number = ToInteger(parser_lines_[i + 3]);
    rule.cut_mode = static_cast<int>(ToInteger(parser_lines_[i + 4]));
    rules_.push_back(std::move(rule));
  }
}

void TagTextParser::SetFileName(const std::string& path) {
  if (path == file_name_) return;
  file_name_ = path;
  ScanCurrentFile();
}

void TagTextParser::ScanCurrentFile() { ScanFile(file_name_); }

void TagTextParser::ScanFile(const std::string& path) {
  const std::optional<std::string> bytes = ReadRegularFile(path);
  if (!bytes) return;
  const std::string text = LineListTextOf(*bytes);
  ScanText(text, path);
}

void TagTextParser::ScanText(std::string_view text, std::string_view path_for_messages) {
  if (rules_.empty() && parser_lines_.Count() > 0) BuildRules();
  // The handler may pump events and so reach this parser again; the scan works on its
  // own copy of the rules and its own matches.
  const std::vector<Rule> rules = rules_;
  const KeyFoundHandler handler = on_key_found_;
  const auto deliver = [&](const std::string& key, size_t content_start, size_t content_end) {
    if (!handler) return;
    const std::string_view fragment =
        content_end != std::string_view::npos && content_end > content_start
            ? text.substr(content_start, content_end - content_start)
            : std::string_view();
    handler(key, fragment, text);
  };

  if (rules.size() == 1 && rules[0].start.size() == 1 && rules[0].end.size() == 1 &&
      rules[0].start != rules[0].end) {
    const Rule& rule = rules[0];
    unsigned long long fragment_bytes = 0;
    ForEachOneByteMatch(text, rule.start[0], rule.end[0], [&](size_t content_start, size_t content_end) {
      if (content_end != std::string_view::npos) fragment_bytes += content_end - content_start;
    });
    if (FragmentsOverlapTooMuch(fragment_bytes, text.size())) throw Failure(OverlapMessage(path_for_messages));
    ForEachOneByteMatch(text, rule.start[0], rule.end[0], [&](size_t content_start, size_t content_end) {
      deliver(rule.key, content_start, content_end);
    });
    return;
  }

  std::vector<Match> matches;
  for (size_t r = 0; r < rules.size(); ++r) {
    const Rule& rule = rules[r];
    if (rule.start.empty()) continue;  // would match everywhere without moving on
    // The end text is searched from each start position; the positions only grow, so a
    // found end text serves every later start before it, and a missing one stays missing.
    size_t next_end = 0;
    bool next_end_known = false;
    for (size_t j = text.find(rule.start); j != std::string_view::npos; j = text.find(rule.start, j)) {
      if (!next_end_known || (next_end != std::string_view::npos && next_end < j)) {
        next_end = rule.end.empty() ? j : text.find(rule.end, j);
        next_end_known = true;
      }
      matches.push_back(Match{j, j + rule.start.size(), next_end, r});
      j += rule.start.size();
    }
  }
  std::stable_sort(matches.begin(), matches.end(),
                   [](const Match& a, const Match& b) { return a.start < b.start; });
  unsigned long long fragment_bytes = 0;
  for (const Match& m : matches) {
    if (m.content_end != std::string_view::npos && m.content_end > m.content_start) {
      fragment_bytes += m.content_end - m.content_start;
    }
  }
  if (FragmentsOverlapTooMuch(fragment_bytes, text.size())) throw Failure(OverlapMessage(path_for_messages));
  for (const Match& m : matches) deliver(rules[m.rule].key, m.content_start, m.content_end);
}

}  // namespace keyw
