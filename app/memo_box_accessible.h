// What the memo shares with its accessibility interface: offsets as assistive
// technologies take them, the scope that tells them of one change of the caret and the
// selection once, and the factory that gives screen readers the memo as read-only
// multi-line text. For memo_box.cpp and memo_box_accessible.cpp only.
#pragma once

#include <QAccessible>
#include <QString>

#include <algorithm>
#include <climits>

#include "app/memo_box.h"

class QObject;

namespace keyw {

// Offsets for assistive technologies are ints: a position past INT_MAX is told as INT_MAX.
inline int ToOffset(qsizetype position) { return static_cast<int>(std::min<qsizetype>(position, INT_MAX)); }

// Notes the caret and anchor when a change of them begins and announces the change when
// the outermost such scope ends, so that one user action is told once.
class MemoBox::SelectionWatch {
 public:
  explicit SelectionWatch(MemoBox* memo) : memo_(memo), anchor_(memo->anchor_), caret_(memo->caret_) {
    ++memo_->watching_;
  }
  ~SelectionWatch() {
    if (--memo_->watching_ == 0) memo_->Announce(anchor_, caret_);
  }
  SelectionWatch(const SelectionWatch&) = delete;
  SelectionWatch& operator=(const SelectionWatch&) = delete;

 private:
  MemoBox* memo_;
  qsizetype anchor_;
  qsizetype caret_;
};

// A new accessibility interface for object when it is a MemoBox (class_name is the
// object's class name), as QAccessible::installFactory takes a factory; null for any
// other object. The memo installs it when the first memo is made.
QAccessibleInterface* MemoBoxAccessibleFactory(const QString& class_name, QObject* object);

}  // namespace keyw
