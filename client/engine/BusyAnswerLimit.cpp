#include "client/engine/BusyAnswerLimit.h"

#include <algorithm>

BusyAnswerLimit::BusyAnswerLimit(const Limits& limits) : limits_(limits), tokens_(limits.burst) {}

bool BusyAnswerLimit::Allow(const std::string& destination, int64_t nowMs, const std::function<bool()>& deserves) {
  Forget(nowMs);
  if (answeredAt_.count(destination) != 0) return false;
  if (!started_) {
    started_ = true;
    filledAt_ = nowMs;
  }
  const double refill = static_cast<double>(std::max<int64_t>(0, nowMs - filledAt_)) * limits_.perSecond / 1000.0;
  tokens_ = std::min(limits_.burst, tokens_ + refill);
  filledAt_ = std::max(filledAt_, nowMs);
  if (tokens_ < 1.0 || !deserves()) return false;
  tokens_ -= 1.0;
  answeredAt_[destination] = nowMs;
  return true;
}

void BusyAnswerLimit::Forget(int64_t nowMs) {
  for (auto entry = answeredAt_.begin(); entry != answeredAt_.end();)
    entry = nowMs - entry->second >= limits_.perDestinationMs ? answeredAt_.erase(entry) : std::next(entry);
}
