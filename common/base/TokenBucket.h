#pragma once
// A token bucket on a millisecond clock: it earns `perSecond` tokens a second
// up to `burst`, and a clock that steps back earns nothing. The limits live
// with the caller, so that one table of buckets can serve senders of several
// classes.

#include <algorithm>
#include <cstdint>

struct TokenBucket {
  double tokens = 0;
  int64_t filledAt = 0;

  // Adds what was earned since the last fill.
  void Refill(double perSecond, double burst, int64_t nowMs) {
    const double earned = static_cast<double>(std::max<int64_t>(0, nowMs - filledAt)) * perSecond / 1000.0;
    tokens = std::min(burst, tokens + earned);
    filledAt = std::max(nowMs, filledAt);
  }

  // Refills, then takes `cost` when the bucket holds it.
  bool Take(double perSecond, double burst, double cost, int64_t nowMs) {
    Refill(perSecond, burst, nowMs);
    if (tokens < cost) return false;
    tokens -= cost;
    return true;
  }
};
