#include "common/base/PassSchedule.h"

#include <algorithm>

void PassSchedule::DueAtSecond(int64_t due, int64_t now) {
  const int64_t ahead = due - now;
  if (!secondsAhead_ || ahead < *secondsAhead_) secondsAhead_ = ahead;
}

void PassSchedule::DueWithin(std::chrono::milliseconds wait) {
  if (!within_ || wait < *within_) within_ = wait;
}

std::optional<std::chrono::milliseconds> PassSchedule::Wait(int64_t msIntoSecond) const {
  std::optional<std::chrono::milliseconds> wait;
  if (secondsAhead_) {
    const int64_t untilSecond = *secondsAhead_ * 1000 - msIntoSecond;
    wait = std::chrono::milliseconds(untilSecond <= 0 ? 0 : untilSecond + kSecondLag.count());
  }
  if (within_ && (!wait || *wait > *within_)) wait = *within_;
  if (nextPass_ && (!wait || *wait > kPassGap)) wait = kPassGap;
  return wait;
}
