#include "corpus/concordance.h"

#include <algorithm>
#include <queue>

#include "formats/tsv_text.h"
#include "platform/byte_coding.h"
#include "platform/code_page.h"

namespace keyw {

void ConcordanceCollector::AddWords(std::string_view word, uint64_t /*times*/) {
  // A word mostly lies in the page's bytes; one held across a fragment's end lies in the
  // normaliser's own buffer, and is found in the page from where the last word ended.
  size_t place;
  if (word.data() >= text_.data() && word.data() + word.size() <= text_.data() + text_.size()) {
    place = static_cast<size_t>(word.data() - text_.data());
  } else {
    place = text_.find(word, cursor_);
    if (place == std::string_view::npos) return;
  }
  cursor_ = std::max(cursor_, place + word.size());
  if (word != word_) return;
  // A place handed over again (overlapping fragments) makes no second line.
  for (auto it = held_.rbegin(); it != held_.rend() && it - held_.rbegin() < 4; ++it) {
    if (it->place == place) return;
  }
  AddPlace(place, word.size());
}

std::string ContextText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += ' ';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (text[i] == '\n') {
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

void ConcordanceCollector::AddPlace(size_t place, size_t length) {
  if (max_lines_) {
    // Overlapping fragments hand a place over more than once, and not always in order:
    // every place is counted once, and the first max_lines_ by place keep their lines.
    if (seen_.empty()) seen_.assign(text_.size() + 1, false);
    if (place < seen_.size()) {
      if (seen_[place]) return;
      seen_[place] = true;
    }
    ++places_;
    auto later = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (lines_.size() >= *max_lines_) {
      if (lines_.empty() || place > lines_.front().first) return;
      std::pop_heap(lines_.begin(), lines_.end(), later);
      lines_.pop_back();
    }
    std::string line;
    AppendLine(line, place, length);
    lines_.emplace_back(place, std::move(line));
    std::push_heap(lines_.begin(), lines_.end(), later);
    return;
  }
  const size_t at = held_text_.size();
  AppendLine(held_text_, place, length);
  held_.push_back(HeldLine{place, at, held_text_.size() - at});
  if (held_text_.size() >= kRunBytes) SpillRun();
}

void ConcordanceCollector::AppendLine(std::string& line, size_t place, size_t length) const {
  // Enough bytes for 50 characters in any code page here, before the place.
  constexpr size_t kLeftBytes = kConcordanceContextChars * 4;
  size_t from = place > kLeftBytes ? place - kLeftBytes : 0;
  if (code_page_.IsUtf8()) {
    while (from < place && (static_cast<unsigned char>(text_[from]) & 0xC0) == 0x80) ++from;
  }
  std::string_view left = text_.substr(from, place - from);
  const size_t chars = code_page_.CharCount(left);
  if (chars > kConcordanceContextChars) {
    left.remove_prefix(code_page_.ByteOffsetOfChar(left, chars - kConcordanceContextChars));
  }
  std::string_view right = text_.substr(place + length);
  right = right.substr(0, code_page_.ByteOffsetOfChar(right, kConcordanceContextChars));
  AppendTsvField(line, path_, path_code_page_);
  line += '\t';
  line += std::to_string(place);
  line += '\t';
  AppendTsvField(line, ContextText(left), code_page_);
  line += '\t';
  AppendTsvField(line, text_.substr(place, length), code_page_);
  line += '\t';
  AppendTsvField(line, ContextText(right), code_page_);
  line += '\n';
}

void ConcordanceCollector::SpillRun() {
  if (!spill_) spill_ = std::make_unique<SpillFile>();
  std::stable_sort(held_.begin(), held_.end(), [](const HeldLine& a, const HeldLine& b) { return a.place < b.place; });
  const uint64_t begin = spill_->Size();
  std::string head;
  for (const HeldLine& line : held_) {
    head.clear();
    PutFixed64(head, line.place);
    PutFixed64(head, line.size);
    spill_->Append(head);
    spill_->Append(std::string_view(held_text_).substr(line.at, line.size));
  }
  runs_.emplace_back(begin, spill_->Size());
  held_.clear();
  held_text_.clear();
}

namespace {

// Reads one run of lines back, a piece at a time.
class RunReader {
 public:
  RunReader(const SpillFile& file, uint64_t begin, uint64_t end) : file_(file), next_(begin), end_(end) {}

  // The next line into place and line; false after the last.
  bool Next(size_t& place, std::string_view& line) {
    if (!Have(16)) return false;
    place = static_cast<size_t>(DecodeFixed64(buffer_.data() + at_));
    const auto size = static_cast<size_t>(DecodeFixed64(buffer_.data() + at_ + 8));
    at_ += 16;
    Have(size);
    line = std::string_view(buffer_).substr(at_, size);
    at_ += size;
    return true;
  }

 private:
  // Whether size more bytes are buffered, reading them when they are not.
  bool Have(size_t size) {
    if (buffer_.size() - at_ >= size) return true;
    if (next_ >= end_) return false;
    std::string rest = buffer_.substr(at_);
    file_.ReadAt(next_, static_cast<size_t>(std::min<uint64_t>(std::max(size, kPiece), end_ - next_)), piece_);
    next_ += piece_.size();
    buffer_ = std::move(rest) + piece_;
    at_ = 0;
    return buffer_.size() >= size;
  }

  static constexpr size_t kPiece = size_t{64} << 10;
  const SpillFile& file_;
  uint64_t next_;
  uint64_t end_;
  std::string buffer_;
  std::string piece_;
  size_t at_ = 0;
};

}  // namespace

std::shared_ptr<const SpillFile> ConcordanceCollector::MergeRuns() {
  if (!held_.empty()) SpillRun();
  std::vector<RunReader> readers;
  readers.reserve(runs_.size());
  for (const auto& [begin, end] : runs_) readers.emplace_back(*spill_, begin, end);
  // The next line of each run, the first place first, and of one place the earliest run's
  // (the one found first, as a stable sort keeps it).
  struct Front {
    size_t place;
    size_t run;
    std::string_view line;
  };
  auto later = [](const Front& a, const Front& b) { return a.place != b.place ? a.place > b.place : a.run > b.run; };
  std::priority_queue<Front, std::vector<Front>, decltype(later)> fronts(later);
  for (size_t run = 0; run < readers.size(); ++run) {
    Front front{0, run, {}};
    if (readers[run].Next(front.place, front.line)) fronts.push(front);
  }
  auto rows = std::make_shared<SpillFile>();
  std::optional<size_t> last;
  while (!fronts.empty()) {
    Front front = fronts.top();
    fronts.pop();
    if (front.place != last) rows->Append(front.line);
    last = front.place;
    if (readers[front.run].Next(front.place, front.line)) fronts.push(front);
  }
  spill_.reset();
  runs_.clear();
  return rows;
}

ConcordanceRows ConcordanceCollector::Rows() {
  ConcordanceRows rows;
  if (spill_) {
    rows.file = MergeRuns();
    return rows;
  }
  if (!max_lines_) {
    // Overlapping fragments hand a place over more than once, and the last of a stretch's
    // pieces after the others.
    auto earlier = [](const HeldLine& a, const HeldLine& b) { return a.place < b.place; };
    const bool in_order = std::adjacent_find(held_.begin(), held_.end(), [](const HeldLine& a, const HeldLine& b) {
                            return a.place >= b.place;
                          }) == held_.end();
    if (in_order) {
      rows.text = std::move(held_text_);
    } else {
      std::stable_sort(held_.begin(), held_.end(), earlier);
      for (size_t i = 0; i < held_.size(); ++i) {
        if (i > 0 && held_[i].place == held_[i - 1].place) continue;
        rows.text.append(held_text_, held_[i].at, held_[i].size);
      }
    }
    held_.clear();
    held_text_.clear();
    return rows;
  }
  std::sort(lines_.begin(), lines_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& line : lines_) rows.text += line.second;
  return rows;
}

}  // namespace keyw
