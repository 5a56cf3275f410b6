// The visible text of a page from its events (analysis/page_events.h): no tree is built,
// the text goes straight into the output.
#include "analysis/visible_text.h"

namespace keyw {

void VisibleTextWriter::Break() {
  if (out_.empty() || out_.back() == '\n') return;
  // One trailing blank turns into the break, so "Fish " becomes "Fish\n"; of two blanks the first
  // stays.
  if (out_.back() == ' ') {
    out_.back() = '\n';
  } else {
    out_ += '\n';
  }
}

void VisibleTextWriter::OnStart(const ElementStart& element) {
  if (IsHiddenTag(element.tag)) ++hidden_;
  if (IsPreformattedTag(element.tag)) ++preformatted_;
  if (!IsInlineTag(element.tag)) Break();
}

void VisibleTextWriter::OnEnd(std::string_view tag) {
  // An end without a start must not take the count to -1: the next hidden element would only raise
  // it to 0, and its text would show.
  if (IsHiddenTag(tag) && hidden_ > 0) --hidden_;
  if (IsPreformattedTag(tag) && preformatted_ > 0) --preformatted_;
  if (!IsInlineTag(tag)) Break();
}

void VisibleTextWriter::OnText(std::string_view text) {
  if (hidden_ > 0) return;
  const size_t from = out_.size();
  out_.append(text);
  if (preformatted_ > 0) return;
  // Begins at the newly added text, so breaks that Break() wrote earlier stay; a CR LF becomes two
  // blanks.
  for (size_t i = from; i < out_.size(); ++i) {
    if (out_[i] == '\n' || out_[i] == '\r') out_[i] = ' ';
  }
}

void AppendVisibleText(std::string_view page, std::string& out) {
  VisibleTextWriter writer(out);
  ReadPageEvents(page, writer);
}

bool IsPlainTextName(std::string_view path) {
  if (path.size() < 4) return false;
  const std::string_view end = path.substr(path.size() - 4);
  // Setting bit 0x20 folds capitals, so ".TXT" passes, as does a path of just ".txt".
  return end[0] == '.' && (end[1] | 0x20) == 't' && (end[2] | 0x20) == 'x' && (end[3] | 0x20) == 't';
}

}  // namespace keyw
