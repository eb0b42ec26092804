#pragma once
// Decides when a drop is worth a log line: a flood of dropped items costs one
// line for the whole burst rather than one per item. A drop starts a new burst
// when no drop came in the kQuietSeconds before it.

#include <cstdint>

class DropBurst {
 public:
  static constexpr int64_t kQuietSeconds = 10;

  // Counts one drop at `now` (seconds); true when it starts a burst.
  bool Count(int64_t now) {
    const bool starts = !any_ || now - last_ >= kQuietSeconds;
    previousBurst_ = starts ? inBurst_ : previousBurst_;
    inBurst_ = starts ? 1 : inBurst_ + 1;
    any_ = true;
    last_ = now;
    return starts;
  }

  // How many drops the burst before the current one held (0 before the second
  // burst), for the line that opens the current one.
  uint64_t PreviousBurstSize() const { return previousBurst_; }

 private:
  bool any_ = false;
  int64_t last_ = 0;
  uint64_t inBurst_ = 0;
  uint64_t previousBurst_ = 0;
};
