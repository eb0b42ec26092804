#pragma once
// "Now" for intervals finer than a second, on a clock that no setting of the
// system time moves.

#include <chrono>
#include <cstdint>

inline int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
