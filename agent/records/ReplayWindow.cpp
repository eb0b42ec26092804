#include "agent/records/ReplayWindow.h"

#include <algorithm>

bool ReplayWindow::IsFresh(uint32_t number) const {
  if (number == 0) return false;  // counters never hand out 0
  if (number > highest_) return true;
  const uint32_t age = highest_ - number;
  return age < kSize && !seen_[age];
}

bool ReplayWindow::IsWithinReach(uint32_t number, int64_t nowMs) const {
  if (highest_ == 0 || number <= highest_) return true;
  // A clock that steps back gives no reach beyond the margin.
  const int64_t elapsed = std::max<int64_t>(0, nowMs - highestArrivedMs_);
  const int64_t reach = kReachMarginMs + elapsed + elapsed / kDriftShare;
  return int64_t{number - highest_} <= reach;
}

bool ReplayWindow::IsFreshTail(uint32_t number) const {
  return IsFresh(number) && (number > highest_ || !tailsSeen_[highest_ - number]);
}

void ReplayWindow::Accept(uint32_t number, int64_t nowMs) {
  if (!IsFresh(number)) return;
  Reach(number, nowMs);
  seen_.set(highest_ - number);
}

void ReplayWindow::AcceptTail(uint32_t number, int64_t nowMs) {
  if (!IsFreshTail(number)) return;
  Reach(number, nowMs);
  tailsSeen_.set(highest_ - number);
}

void ReplayWindow::Reach(uint32_t number, int64_t nowMs) {
  if (number <= highest_) return;
  const uint32_t shift = number - highest_;
  seen_ = shift >= kSize ? std::bitset<kSize>() : seen_ << shift;
  tailsSeen_ = shift >= kSize ? std::bitset<kSize>() : tailsSeen_ << shift;
  highest_ = number;
  highestArrivedMs_ = nowMs;
}
