// The memo's text held as ranges; see fragment_memo.h.
//
// The fragments of the start bytes before one end byte all end there, so their shown
// texts (trimmed) all end at the same byte B, and each is a tail of the first: what a
// fragment counts (characters, units, line breaks) comes from the pieces between start
// bytes, summed from the right. A position inside the text is measured from the
// nearest checkpoint (one every KB) before it.
#include "analysis/fragment_memo.h"

#include <algorithm>
#include <limits>

#include "platform/code_page.h"

namespace keyw {

namespace {

// The least distance between checkpoints; one moves further on when a cut there would split
// something.
constexpr uint64_t kCheckpointBytes = 1024;

// The bytes trimmed from both ends of a fragment. The cast matters: where char is signed, bytes
// from 0x80 up would be negative and be trimmed too.
bool IsLow(char c) { return static_cast<unsigned char>(c) <= 0x20; }

uint64_t CrLfCount(std::string_view bytes) {
  uint64_t count = 0;
  for (size_t at = bytes.find("\r\n"); at != std::string_view::npos; at = bytes.find("\r\n", at + 2)) ++count;
  return count;
}

}  // namespace

// Counts characters and UTF-16 units, with a CR LF as two characters but one unit: "a", CR LF, "b"
// gives 4 characters and 3 units. Counts of neighbouring pieces add up only when no character and
// no CR LF is cut between them.
FragmentMemo::Counts FragmentMemo::Measure(std::string_view bytes) const {
  Counts counts;
  const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii && (code_page_.IsUtf8() || code_page_.IsSingleByte())) {
    counts.chars = bytes.size();
    counts.units = bytes.size();
  } else {
    for (size_t pos = 0; pos < bytes.size();) {
      size_t length = 1;
      const char32_t cp = code_page_.DecodeAt(bytes, pos, &length);
      ++counts.chars;
      counts.units += cp > 0xFFFF ? 2 : 1;
      // Moves on by at least one byte, so that a decoded length of 0 cannot stall the loop.
      pos += std::max<size_t>(length, 1);
    }
  }
  counts.units -= CrLfCount(bytes);
  return counts;
}

// Counts what lies before pos by adding the bytes since the nearest checkpoint to that
// checkpoint's totals. The checkpoint at 0 guarantees that there is one to step back to.
FragmentMemo::Counts FragmentMemo::Prefix(uint64_t pos) const {
  const auto it = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), pos,
                                   [](uint64_t p, const Checkpoint& c) { return p < c.pos; }) - 1;
  const Counts rest = Measure(std::string_view(text_).substr(it->pos, pos - it->pos));
  return Counts{it->before.chars + rest.chars, it->before.units + rest.units};
}

// Counts the breaks whose CR lies before pos, which is also the index in breaks_ of the first
// break at or after pos.
uint64_t FragmentMemo::BreaksBefore(uint64_t pos) const {
  return static_cast<uint64_t>(std::lower_bound(breaks_.begin(), breaks_.end(), pos) - breaks_.begin());
}

FragmentMemo::FragmentMemo(std::string text, char start, char end, const CodePage& code_page)
    : code_page_(code_page), text_(std::move(text)) {
  // Views the member, since the parameter has been moved from.
  const std::string_view all(text_);
  for (size_t at = all.find("\r\n"); at != std::string_view::npos; at = all.find("\r\n", at + 2)) {
    breaks_.push_back(static_cast<uint32_t>(at));
  }
  // Checkpoints where no character and no CR LF is cut: after an ASCII byte that is no CR
  // before an LF.
  checkpoints_.push_back(Checkpoint{0, {}});
  // Totals are cumulative, so each checkpoint builds on the last. 3,000 ASCII bytes without line
  // breaks give checkpoints at 0, 1024 and 2048.
  for (uint64_t pos = 0;;) {
    uint64_t next = pos + kCheckpointBytes;
    while (next < all.size() && !(static_cast<unsigned char>(all[next - 1]) < 0x80 &&
                                  !(all[next - 1] == '\r' && all[next] == '\n'))) {
      ++next;
    }
    if (next >= all.size()) break;
    const Counts counts = Measure(all.substr(pos, next - pos));
    const Counts& before = checkpoints_.back().before;
    checkpoints_.push_back(Checkpoint{next, Counts{before.chars + counts.chars, before.units + counts.units}});
    pos = next;
  }

  // The stretches: the start bytes before each end byte. Start bytes with no end byte
  // after them give empty fragments, which show nothing.
  std::vector<uint64_t> starts;
  // With ">" and "<", the text ">a>b<" gives starts 1 and 3 and the end 4, thus the fragments
  // "a>b" and "b". An end byte with no start waiting is passed over.
  for (size_t at = 0; at < all.size(); ++at) {
    if (all[at] == start) {
      starts.push_back(at + 1);
    } else if (all[at] == end) {
      if (!starts.empty()) AddStretch(starts, at);
      starts.clear();
    }
  }
  // units_ counts one break after each fragment; the last one is not part of the size.
  size_ = lines_ > 0 ? units_ - 1 : 0;
}

// Adds the fragments that share one end byte. starts must be ascending and not empty. Measuring
// the pieces between starts once and summing them spares measuring each overlapping fragment in
// full.
void FragmentMemo::AddStretch(const std::vector<uint64_t>& starts, uint64_t end) {
  const std::string_view all(text_);
  uint64_t shown_end = end;
  while (shown_end > starts.front() && IsLow(all[shown_end - 1])) --shown_end;
  if (shown_end == starts.front()) return;  // one fragment, of bytes up to 0x20 alone
  // From the right: `tail` counts text_[starts[i], shown_end).
  const size_t k = starts.size();
  std::vector<Counts> shown(k);
  // A fragment left at shown_end has nothing to show and is skipped in the second loop.
  std::vector<uint64_t> first_shown(k, shown_end);
  Counts tail;
  for (size_t i = k; i-- > 0;) {
    const uint64_t from = starts[i];
    if (from >= shown_end) continue;  // the last fragment, trimmed away
    // The next start may itself lie past the trimmed end, hence the min.
    const uint64_t to = i + 1 < k ? std::min(starts[i + 1], shown_end) : shown_end;
    const Counts piece = Measure(all.substr(from, to - from));
    tail.chars += piece.chars;
    tail.units += piece.units;
    uint64_t a = from;
    while (a < shown_end && IsLow(all[a])) ++a;
    const Counts lead = Measure(all.substr(from, a - from));
    first_shown[i] = a;
    // Leading blanks are taken off this fragment's counts but stay in tail, because the fragments
    // further left still show them.
    shown[i] = Counts{tail.chars - lead.chars, tail.units - lead.units};
  }
  // Runs left to right, since the "before" arrays hold running totals. For ">a > b<" the fragments
  // "a > b" and "b" get units_before_ 0 and 6 and chars_before_ 0 and 7: the break between them is
  // one unit but two characters.
  for (size_t i = 0; i < k; ++i) {
    if (first_shown[i] >= shown_end) continue;
    start_.push_back(static_cast<uint32_t>(first_shown[i]));
    end_.push_back(static_cast<uint32_t>(shown_end));
    lines_before_.push_back(lines_);
    units_before_.push_back(units_);
    chars_before_.push_back(chars_);
    lines_ += 1 + BreaksBefore(shown_end) - BreaksBefore(first_shown[i]);
    units_ += shown[i].units + 1;
    chars_ += shown[i].chars + 2;
  }
}

size_t FragmentMemo::FragmentOfLine(uint64_t line) const {
  return static_cast<size_t>(std::upper_bound(lines_before_.begin(), lines_before_.end(), line) -
                             lines_before_.begin()) - 1;
}

// Line r of a fragment, counted from 0, starts just after the r-th break at or after the
// fragment's start; the 2 skips its CR LF. r must be below the fragment's number of lines.
uint64_t FragmentMemo::LineStartByte(size_t f, uint64_t r) const {
  if (r == 0) return start_[f];
  return breaks_[static_cast<size_t>(BreaksBefore(start_[f]) + r - 1)] + 2;
}

// Prefix counts text_ once, while the shown text repeats overlapping tails, so only the distance
// from the fragment's start is taken from it and added to units_before_.
uint64_t FragmentMemo::LineStart(uint64_t line) const {
  const size_t f = FragmentOfLine(line);
  const uint64_t at = LineStartByte(f, line - lines_before_[f]);
  return units_before_[f] + (at == start_[f] ? 0 : Prefix(at).units - Prefix(start_[f]).units);
}

uint64_t FragmentMemo::LineOf(uint64_t position) const {
  if (lines_ == 0) return 0;
  const size_t f = static_cast<size_t>(std::upper_bound(units_before_.begin(), units_before_.end(), position) -
                                       units_before_.begin()) - 1;
  const uint64_t fragment_lines = (f + 1 < lines_before_.size() ? lines_before_[f + 1] : lines_) - lines_before_[f];
  // The position carried over into units of text_, so that it compares with Prefix.
  const uint64_t target = Prefix(start_[f]).units + (position - units_before_[f]);
  // The last line of the fragment that starts at or before target.
  uint64_t low = 0, high = fragment_lines - 1;
  while (low < high) {
    // Rounds up: with low 0 and high 1, rounding down would give 0 and low = mid would never
    // advance.
    const uint64_t mid = low + (high - low + 1) / 2;
    if (Prefix(LineStartByte(f, mid)).units <= target) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  return lines_before_[f] + low;
}

std::string_view FragmentMemo::LineBytes(uint64_t line) const {
  const size_t f = FragmentOfLine(line);
  const uint64_t from = LineStartByte(f, line - lines_before_[f]);
  const size_t next = static_cast<size_t>(BreaksBefore(from));
  // The next break may lie beyond this fragment, in which case the line ends with the fragment.
  const uint64_t to = next < breaks_.size() && breaks_[next] < end_[f] ? breaks_[next] : end_[f];
  return std::string_view(text_).substr(from, to - from);
}

// Finds the first byte-exact hit and takes up to 100 characters of the shown text, from 50 before
// the hit. With 70 characters before it, position is 71 and the excerpt starts at character 20;
// with fewer than 50, or no hit, it starts at 0.
WordContext FragmentMemo::FindContext(std::string_view word) const {
  constexpr uint64_t kBefore = 50;
  constexpr uint64_t kLength = 100;
  const std::string_view all(text_);
  WordContext context;
  uint64_t from_char = 0;
  if (!word.empty()) {
    for (size_t f = 0; f < start_.size(); ++f) {
      // A later fragment of the same stretch is a tail of this one: it holds nothing new.
      if (f > 0 && end_[f] == end_[f - 1]) continue;
      const std::string_view shown = all.substr(start_[f], end_[f] - start_[f]);
      const size_t hit = shown.find(word);
      if (hit == std::string_view::npos) continue;
      const uint64_t chars_before = chars_before_[f] + code_page_.CharCount(shown.substr(0, hit));
      context.position = chars_before + 1;
      if (chars_before >= kBefore) from_char = chars_before - kBefore;
      break;
    }
  }
  if (start_.empty()) return context;
  size_t f = static_cast<size_t>(std::upper_bound(chars_before_.begin(), chars_before_.end(), from_char) -
                                 chars_before_.begin()) - 1;
  // May point into the break after the fragment's text; the copy is then skipped and the loop
  // below gives what is left of the CR LF.
  uint64_t offset = from_char - chars_before_[f];
  uint64_t need = kLength;
  for (; f < start_.size() && need > 0; ++f, offset = 0) {
    const std::string_view shown = all.substr(start_[f], end_[f] - start_[f]);
    const uint64_t shown_chars = (f + 1 < chars_before_.size() ? chars_before_[f + 1] : chars_) - chars_before_[f] - 2;
    if (offset < shown_chars) {
      const std::string_view rest = shown.substr(code_page_.ByteOffsetOfChar(shown, offset));
      context.excerpt.append(rest.substr(0, code_page_.ByteOffsetOfChar(rest, need)));
      const uint64_t taken = std::min(need, shown_chars - offset);
      need -= taken;
      offset += taken;
    }
    for (; offset < shown_chars + 2 && need > 0; ++offset, --need) context.excerpt += offset == shown_chars ? '\r' : '\n';
  }
  return context;
}

// Converts a character range into units, where a break counts once. char_position counts from 0,
// unlike FindContext's position, which counts from 1. The range stays within the fragment that
// holds its start.
FragmentMemo::Shown FragmentMemo::ShownRange(uint64_t char_position, uint64_t chars) const {
  if (start_.empty()) return {};
  const size_t f = static_cast<size_t>(std::upper_bound(chars_before_.begin(), chars_before_.end(), char_position) -
                                       chars_before_.begin()) - 1;
  const std::string_view all(text_);
  const std::string_view shown = all.substr(start_[f], end_[f] - start_[f]);
  const size_t at = code_page_.ByteOffsetOfChar(shown, char_position - chars_before_[f]);
  const std::string_view rest = shown.substr(at);
  Shown range;
  range.start = units_before_[f] + Measure(shown.substr(0, at)).units;
  range.length = Measure(rest.substr(0, code_page_.ByteOffsetOfChar(rest, chars))).units;
  return range;
}

// Writes the text out in full, repeating overlapping tails and ending the last fragment with CR LF
// too, so it is longer than size_ suggests.
std::string FragmentMemo::Text() const {
  std::string text;
  for (size_t f = 0; f < start_.size(); ++f) {
    text.append(text_, start_[f], end_[f] - start_[f]);
    text += "\r\n";
  }
  return text;
}

}  // namespace keyw
