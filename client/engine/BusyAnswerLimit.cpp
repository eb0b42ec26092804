#include "client/engine/BusyAnswerLimit.h"

BusyAnswerLimit::BusyAnswerLimit(const Limits& limits) : limits_(limits), answers_{limits.burst, 0} {}

bool BusyAnswerLimit::Allow(const std::string& destination, int64_t nowMs, const std::function<bool()>& deserves) {
  Forget(nowMs);
  if (answeredAt_.count(destination) != 0) return false;
  if (!started_) {
    started_ = true;
    answers_.filledAt = nowMs;
  }
  answers_.Refill(limits_.perSecond, limits_.burst, nowMs);
  if (answers_.tokens < 1.0 || !deserves()) return false;
  answers_.tokens -= 1.0;
  answeredAt_[destination] = nowMs;
  return true;
}

void BusyAnswerLimit::Forget(int64_t nowMs) {
  for (auto entry = answeredAt_.begin(); entry != answeredAt_.end();)
    entry = nowMs - entry->second >= limits_.perDestinationMs ? answeredAt_.erase(entry) : std::next(entry);
}
