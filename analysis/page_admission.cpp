/*
 * Keeps a turn counter and a byte budget under one mutex; Leave returns what Enter and Grow took.
 */
#include "analysis/page_admission.h"

#include <algorithm>

namespace keyw {

uint64_t PageAdmission::Enter(size_t index, uint64_t size) {
  // Without the cap, a 100 MiB page would wait forever for more than the 64 MiB budget.
  const uint64_t room = std::min(size, kParallelPageBytes);
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return next_ == index && free_ >= room; });
  free_ -= room;
  ++next_;
  // Wakes all, since only the waiter holding the next index can proceed.
  changed_.notify_all();
  return room;
}

uint64_t PageAdmission::Grow(uint64_t room, uint64_t size) {
  const uint64_t wanted = std::min(size, kParallelPageBytes);
  if (wanted <= room) return room;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return free_ >= wanted - room; });
  free_ -= wanted - room;
  return wanted;
}

void PageAdmission::Leave(uint64_t room) {
  std::lock_guard<std::mutex> lock(mutex_);
  free_ += room;
  changed_.notify_all();
}

}  // namespace keyw
