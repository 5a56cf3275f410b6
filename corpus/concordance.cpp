#include "corpus/concordance.h"

#include <algorithm>

#include "formats/tsv_text.h"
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
  for (auto it = lines_.rbegin(); it != lines_.rend() && it - lines_.rbegin() < 4; ++it) {
    if (it->first == place) return;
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
    lines_.emplace_back(place, Line(place, length));
    std::push_heap(lines_.begin(), lines_.end(), later);
    return;
  }
  lines_.emplace_back(place, Line(place, length));
}

std::string ConcordanceCollector::Line(size_t place, size_t length) const {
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
  std::string line;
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
  return line;
}

std::string ConcordanceCollector::Rows() {
  // Overlapping fragments hand a place over more than once, and the last of a stretch's
  // pieces after the others.
  std::stable_sort(lines_.begin(), lines_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string rows;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0 && lines_[i].first == lines_[i - 1].first) continue;
    rows += lines_[i].second;
  }
  return rows;
}

}  // namespace keyw
