#include "agent/RefusalCooling.h"

#include <algorithm>
#include <iterator>
#include <tuple>

bool RefusalCooling::CountRefusal(const std::string& ip, uint16_t port, int64_t nowMs) {
  Endpoint& endpoint = Track({ip, port}, nowMs);
  if (nowMs - endpoint.windowStartMs >= kBurstWindowMs || nowMs < endpoint.windowStartMs) {
    endpoint.windowStartMs = nowMs;
    endpoint.refusals = 0;
  }
  endpoint.refusals += 1;
  if (endpoint.refusals < kBurstRefusals || nowMs < endpoint.coolUntilMs) return false;
  endpoint.coolUntilMs = nowMs + kCoolingMs;
  return true;
}

bool RefusalCooling::IsCooling(const std::string& ip, uint16_t port, int64_t nowMs) const {
  const auto found = endpoints_.find({ip, port});
  return found != endpoints_.end() && nowMs < found->second.coolUntilMs;
}

RefusalCooling::Endpoint& RefusalCooling::Track(const Key& key, int64_t nowMs) {
  const auto found = endpoints_.find(key);
  if (found != endpoints_.end()) return found->second;
  if (endpoints_.size() >= kMaxEndpoints) MakeRoom(nowMs);
  Endpoint& made = endpoints_[key];
  made.windowStartMs = nowMs;
  made.trackedSinceMs = nowMs;
  return made;
}

void RefusalCooling::MakeRoom(int64_t nowMs) {
  for (auto it = endpoints_.begin(); it != endpoints_.end();) {
    const Endpoint& endpoint = it->second;
    const bool idle = nowMs - endpoint.windowStartMs >= kBurstWindowMs && nowMs >= endpoint.coolUntilMs;
    it = idle ? endpoints_.erase(it) : std::next(it);
  }
  if (endpoints_.size() < kMaxEndpoints) return;
  // A cooling endpoint goes last: strangers' refusals must not end it.
  const auto oldest = std::min_element(endpoints_.begin(), endpoints_.end(), [nowMs](const auto& a, const auto& b) {
    return std::make_tuple(nowMs < a.second.coolUntilMs, a.second.trackedSinceMs) <
           std::make_tuple(nowMs < b.second.coolUntilMs, b.second.trackedSinceMs);
  });
  endpoints_.erase(oldest);
}
