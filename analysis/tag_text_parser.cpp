// The markup parser's scan. Matches are found rule by rule, ordered by their start and
// only then delivered, so that the fragments of one scan are fixed before the handler
// (which pumps the window's events) first runs. The program's own rule, one byte to one
// byte, takes a path that needs no match list: the fragments of the ">" bytes between
// two "<" bytes all end at the second one, so one memchr walk over the text finds them
// all. The bytes as read (for the headless analysis) are walked once more quickly:
// see OneByteRuleScan.
#include "analysis/tag_text_parser.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/text_form.h"
#include "platform/failure.h"
#include "platform/file_reading.h"
#include "platform/paths.h"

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

// The length of every fragment of the one-byte rule in text, added up.
unsigned long long OneByteFragmentBytes(std::string_view text, char start, char end) {
  unsigned long long bytes = 0;
  ForEachOneByteMatch(text, start, end, [&](size_t content_start, size_t content_end) {
    if (content_end != std::string_view::npos) bytes += content_end - content_start;
  });
  return bytes;
}

// The bytes of a text form that a line list's text form gives to fragment: every lone
// CR and lone LF becomes CR LF. Only for stretches that neither begin with an LF that
// follows a CR nor end with a CR that an LF follows, as the text between ">" and "<".
void CanonicalFragment(std::string_view fragment, std::string& out) {
  out.clear();
  const char* p = fragment.data();
  const char* const end = p + fragment.size();
  while (p != end) {
    const char* start = p;
    while (p != end && *p != '\r' && *p != '\n') ++p;
    out.append(start, static_cast<size_t>(p - start));
    if (p == end) break;
    out.append("\r\n", 2);
    if (*p == '\r') ++p;
    if (p != end && *p == '\n') ++p;
  }
}

std::string OverlapMessage(std::string_view path) {
  return "Cannot scan file \"" + AbsolutePath(path) + "\". Its text fragments overlap too much.";
}

}  // namespace

// The program's rule on the bytes as read, in one walk: every start, end, CR and LF byte
// is visited once, in text order (sixteen bytes at a time where SSE2 is there). The start
// bytes since the last end byte make up a stretch whose fragments all end at the next end
// byte; they are delivered when it comes, or, to a caller that takes stretches and when
// they add up to several times the stretch's length, as the first of them, which holds
// all the others. (Short fragments one by one cost less than a stretch taken whole.)
class TagTextParser::OneByteRuleScan {
 public:
  OneByteRuleScan(std::string_view raw, char start, char end, bool canonical_breaks, const FragmentHandler& handler,
                  const StretchHandler* stretch_handler, bool every_stretch_whole)
      : raw_(raw),
        base_(raw.data()),
        start_(start),
        end_(end),
        canonical_breaks_(canonical_breaks),
        handler_(handler),
        stretch_handler_(stretch_handler),
        every_stretch_whole_(every_stretch_whole) {}

  void Run() {
    const size_t n = raw_.size();
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i start = _mm_set1_epi8(start_), end = _mm_set1_epi8(end_);
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    for (; i + 16 <= n; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base_ + i));
      const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, start), _mm_cmpeq_epi8(v, end)),
                                        _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
      for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0; mask &= mask - 1) {
        Visit(i + static_cast<size_t>(__builtin_ctz(mask)));
      }
    }
#endif
    for (; i < n; ++i) {
      const char c = base_[i];
      if (c == start_ || c == end_ || c == '\r' || c == '\n') Visit(i);
    }
    // Start bytes with no end byte after them give empty fragments.
    for (unsigned long long k = 0; k < stretch_count_; ++k) handler_(std::string_view());
  }

 private:
  static constexpr size_t kKeptStarts = 64;
  // Fragments of a stretch that add up to at most kDeliveredFactor times its length plus
  // kDeliveredPerFragment bytes for each are delivered one by one: taken whole, a
  // stretch costs about that much more per fragment than a fragment byte costs.
  static constexpr unsigned long long kDeliveredFactor = 2;
  static constexpr unsigned long long kDeliveredPerFragment = 24;

  void Visit(size_t i) {
    const char c = base_[i];
    if (c == start_) {
      if (stretch_count_ < kKeptStarts) starts_[stretch_count_] = i + 1;
      ++stretch_count_;
      start_sum_ += i + 1;
    } else if (c == end_) {
      EndStretch(i);
    } else {
      last_break_ = i + 1;
    }
  }

  void EndStretch(size_t end) {
    if (stretch_count_ == 0) {
      stretch_begin_ = end + 1;
      return;
    }
    const unsigned long long fragment_bytes = stretch_count_ * end - start_sum_;
    if (stretch_count_ > 1 && stretch_handler_ != nullptr &&
        (every_stretch_whole_ || fragment_bytes > kDeliveredFactor * (end - starts_[0]) + kDeliveredPerFragment * stretch_count_)) {
      (*stretch_handler_)(raw_.substr(starts_[0], end - starts_[0]), stretch_count_);
    } else if (stretch_count_ <= kKeptStarts) {
      for (unsigned long long k = 0; k < stretch_count_; ++k) Deliver(starts_[k], end);
    } else {
      for (size_t q = stretch_begin_; q < end;) {
        const void* found = std::memchr(base_ + q, start_, end - q);
        if (found == nullptr) break;
        q = static_cast<size_t>(static_cast<const char*>(found) - base_) + 1;
        Deliver(q, end);
      }
    }
    stretch_count_ = start_sum_ = 0;
    stretch_begin_ = end + 1;
  }

  void Deliver(size_t content_start, size_t content_end) {
    const std::string_view fragment = raw_.substr(content_start, content_end - content_start);
    if (canonical_breaks_ && last_break_ > content_start) {
      CanonicalFragment(fragment, converted_);
      handler_(converted_);
    } else {
      handler_(fragment);
    }
  }

  const std::string_view raw_;
  const char* const base_;
  const char start_;
  const char end_;
  const bool canonical_breaks_;
  const FragmentHandler& handler_;
  const StretchHandler* const stretch_handler_;
  const bool every_stretch_whole_;

  size_t stretch_begin_ = 0;              // first byte after the last end byte
  unsigned long long stretch_count_ = 0;  // start bytes since then
  unsigned long long start_sum_ = 0;      // their content starts, added up
  size_t starts_[kKeptStarts];            // the first content starts of the stretch
  size_t last_break_ = 0;                 // one past the last CR or LF so far; 0: none
  std::string converted_;
};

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
  std::optional<std::string> bytes = ReadRegularFile(path);
  if (!bytes) return;
  std::string text = LineListTextOf(*bytes);
  bytes.reset();  // the scan reads the text form alone
  if (rules_.empty() && parser_lines_.Count() > 0) BuildRules();
  if (on_overlap_ && HasOneByteRule()) {
    const unsigned long long fragment_bytes = OneByteFragmentBytes(text, rules_[0].start[0], rules_[0].end[0]);
    if (fragment_bytes > kOverlapHandedFactor * text.size() + kOverlapHandedAllowance) {
      const OverlapHandler handler = on_overlap_;
      handler(std::move(text));
      return;
    }
  }
  ScanText(text, path);
}

bool TagTextParser::HasOneByteRule() const {
  return rules_.size() == 1 && rules_[0].start.size() == 1 && rules_[0].end.size() == 1 &&
         rules_[0].start != rules_[0].end;
}

void TagTextParser::ScanFileFragments(const std::string& path, const FragmentHandler& handler) {
  const std::optional<std::string> bytes = ReadRegularFile(path);
  if (bytes) ScanFileBytesFragments(*bytes, handler);
}

void TagTextParser::ScanFileBytesFragments(std::string_view raw, const FragmentHandler& handler) {
  ScanBytes(raw, /*canonical_breaks=*/true, handler, nullptr, false);
}

void TagTextParser::ScanFileBytesRawFragments(std::string_view raw, const FragmentHandler& handler,
                                              const StretchHandler* stretch_handler, bool every_stretch_whole) {
  ScanBytes(raw, /*canonical_breaks=*/false, handler, stretch_handler, every_stretch_whole);
}

void TagTextParser::ScanBytes(std::string_view raw, bool canonical_breaks, const FragmentHandler& handler,
                              const StretchHandler* stretch_handler, bool every_stretch_whole) {
  if (rules_.empty() && parser_lines_.Count() > 0) BuildRules();
  const auto is_break = [](char c) { return c == '\r' || c == '\n'; };
  if (!HasOneByteRule() || is_break(rules_[0].start[0]) || is_break(rules_[0].end[0])) {
    ScanTextWith(LineListTextOf(raw), std::nullopt,
                 [&](std::string_view, std::string_view results, std::string_view) { handler(results); });
    return;
  }
  if (const void* nul = std::memchr(raw.data(), '\0', raw.size())) {
    raw = raw.substr(0, static_cast<size_t>(static_cast<const char*>(nul) - raw.data()));
  }
  OneByteRuleScan scan(raw, rules_[0].start[0], rules_[0].end[0], canonical_breaks, handler, stretch_handler,
                       every_stretch_whole);
  scan.Run();
}

void TagTextParser::ScanText(std::string_view text, std::string_view path_for_messages) {
  // The handler may pump events and so reach this parser again; the scan works on its
  // own copy of the handler, the rules and the matches.
  const KeyFoundHandler handler = on_key_found_;
  ScanTextWith(text, path_for_messages, handler);
}

void TagTextParser::ScanTextWith(std::string_view text, std::optional<std::string_view> bounded_path,
                                 const KeyFoundHandler& handler) {
  if (rules_.empty() && parser_lines_.Count() > 0) BuildRules();
  const std::vector<Rule> rules = rules_;
  const auto deliver = [&](const std::string& key, size_t content_start, size_t content_end) {
    if (!handler) return;
    const std::string_view fragment =
        content_end != std::string_view::npos && content_end > content_start
            ? text.substr(content_start, content_end - content_start)
            : std::string_view();
    handler(key, fragment, text);
  };

  if (HasOneByteRule()) {
    const Rule& rule = rules[0];
    if (bounded_path && FragmentsOverlapTooMuch(OneByteFragmentBytes(text, rule.start[0], rule.end[0]), text.size())) {
      throw Failure(OverlapMessage(*bounded_path));
    }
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
  if (bounded_path && FragmentsOverlapTooMuch(fragment_bytes, text.size())) throw Failure(OverlapMessage(*bounded_path));
  for (const Match& m : matches) deliver(rules[m.rule].key, m.content_start, m.content_end);
}

}  // namespace keyw
