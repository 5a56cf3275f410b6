// The memo's text of a page whose fragments overlap, read a line at a time from the
// FragmentMemo that holds it as ranges of the page's text form.
#pragma once

#include <memory>

#include "analysis/fragment_memo.h"
#include "app/memo_box.h"

namespace keyw {

class FragmentMemoText final : public MemoText {
 public:
  explicit FragmentMemoText(std::shared_ptr<const FragmentMemo> memo) : memo_(std::move(memo)) {}

  qsizetype Size() const override { return static_cast<qsizetype>(memo_->Size()); }
  qsizetype LineCount() const override { return std::max<qsizetype>(1, static_cast<qsizetype>(memo_->LineCount())); }
  qsizetype LineStart(qsizetype line) const override;
  qsizetype LineOf(qsizetype position) const override;
  QString Mid(qsizetype position, qsizetype length) const override;

 private:
  std::shared_ptr<const FragmentMemo> memo_;
};

}  // namespace keyw
