#include "agent/records/ReplayWindow.h"

bool ReplayWindow::IsFresh(uint32_t number) const {
  if (number == 0) return false;  // counters never hand out 0
  if (number > highest_) return true;
  const uint32_t age = highest_ - number;
  return age < kSize && !seen_[age];
}

void ReplayWindow::Accept(uint32_t number) {
  if (!IsFresh(number)) return;
  if (number > highest_) {
    const uint32_t shift = number - highest_;
    seen_ = shift >= kSize ? std::bitset<kSize>() : seen_ << shift;
    highest_ = number;
  }
  seen_.set(highest_ - number);
}
