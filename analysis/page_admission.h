// How many pages are analysed at the same time, by size: the analysis of a page takes
// several times the page's size in memory, so pages are let in to the analysing threads
// in list order, each with room for its size. The pages analysed at the same time hold at
// most kParallelPageBytes between them, and a larger page is analysed alone: however many
// threads run, the peak of the largest page is never multiplied, and many small pages
// still run side by side. keyw-batch and the window's batch run share it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace keyw {

inline constexpr uint64_t kParallelPageBytes = uint64_t{64} << 20;

class PageAdmission {
 public:
  // Waits until page `index` may start; every index from 0 on must enter once, in order
  // (one that is passed over enters with size 0). Returns the room taken, for Leave.
  uint64_t Enter(size_t index, uint64_t size);
  // For a page that turned out larger than the size it entered with (a WARC record's
  // content, unpacked): waits for the room it lacks and returns the room it holds now.
  // Only the thread that lets pages enter grows one, so two never wait on each other.
  uint64_t Grow(uint64_t room, uint64_t size);
  void Leave(uint64_t room);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t next_ = 0;
  uint64_t free_ = kParallelPageBytes;
};

}  // namespace keyw
