// How a long analysis loop shows progress and keeps the window alive. The loops set a
// maximum once and a position on every pass, and pump after every pass; the window's
// implementation moves its progress bar and lets queued events run (it may skip a pump
// that comes a moment after the last one). Headless callers pass NoProgress.
#pragma once

namespace keyw {

class Progress {
 public:
  virtual ~Progress() = default;
  virtual void SetMax(long long max) = 0;
  virtual void SetPosition(long long position) = 0;
  virtual void Pump() = 0;
  // False when nothing shows the progress: the loops may then skip the work that only
  // the range and positions need.
  virtual bool Shown() const { return true; }
};

class NoProgress final : public Progress {
 public:
  void SetMax(long long) override {}
  void SetPosition(long long) override {}
  void Pump() override {}
  bool Shown() const override { return false; }
};

}  // namespace keyw
