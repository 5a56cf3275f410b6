// The memo's text read a line at a time; see fragment_memo_text.h.
#include "app/fragment_memo_text.h"

#include <algorithm>

#include "app/window_services.h"

namespace keyw {

qsizetype FragmentMemoText::LineStart(qsizetype line) const {
  return memo_->LineCount() == 0 ? 0 : static_cast<qsizetype>(memo_->LineStart(static_cast<uint64_t>(line)));
}

qsizetype FragmentMemoText::LineOf(qsizetype position) const {
  return static_cast<qsizetype>(memo_->LineOf(static_cast<uint64_t>(std::max<qsizetype>(0, position))));
}

QString FragmentMemoText::Mid(qsizetype position, qsizetype length) const {
  QString out;
  if (memo_->LineCount() == 0) return out;
  position = std::clamp<qsizetype>(position, 0, Size());
  length = std::min({std::max<qsizetype>(0, length), Size() - position, kMaxMidUnits});
  for (qsizetype line = LineOf(position); length > 0; ++line) {
    // Each line is decoded as the memo shows it, so its units are the memo's positions.
    const QString text = ToQt(memo_->LineBytes(static_cast<uint64_t>(line)));
    const QString part = text.mid(position - LineStart(line), length);
    out += part;
    length -= part.size();
    position += part.size();
    if (length == 0 || line + 1 >= LineCount()) break;
    out += u'\n';
    --length;
    ++position;
  }
  return out;
}

}  // namespace keyw
