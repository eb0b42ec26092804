#pragma once
// "Now" for intervals finer than a second, on a clock that no setting of the
// system time moves: milliseconds from an arbitrary start.

#include <chrono>
#include <cstdint>

// A time of that clock in those milliseconds.
inline int64_t SteadyMillisecondsAt(std::chrono::steady_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

inline int64_t SteadyMilliseconds() { return SteadyMillisecondsAt(std::chrono::steady_clock::now()); }
