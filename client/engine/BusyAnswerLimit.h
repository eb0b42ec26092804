#pragma once
// How often the client answers an invitation with BUSY. An invitation names
// its own source, and any host can write any address there: answered every
// time, a flood during a call would be sent on to whatever address the
// flooder picked, larger than it came in. The limit answers one destination
// at most once an interval and all of them together at most so many a
// second; the destinations it remembers are the few it answered within the
// interval, so the table stays as small as the total allows.
//
// Manager thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "common/base/TokenBucket.h"

class BusyAnswerLimit {
 public:
  struct Limits {
    int64_t perDestinationMs;
    double perSecond;
    double burst;
  };
  // A genuine caller tries once or twice (its invitation goes twice, 60 ms
  // apart); ten answers a second in all, 78 bytes each, are under 1 KiB/s.
  static constexpr Limits kDefaultLimits = {2000, 10, 10};

  explicit BusyAnswerLimit(const Limits& limits = kDefaultLimits);

  // Whether an answer may go to `destination` at `nowMs` (a monotonic clock)
  // and `deserves` (a cheap look at the invitation, asked only within the
  // limits) is true; the answer then counts as sent.
  bool Allow(const std::string& destination, int64_t nowMs, const std::function<bool()>& deserves);

 private:
  void Forget(int64_t nowMs);

  Limits limits_;
  TokenBucket answers_;
  bool started_ = false;
  std::map<std::string, int64_t> answeredAt_;
};
