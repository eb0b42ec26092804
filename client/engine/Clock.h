#pragma once
// The controller's time source: wall-clock seconds, a steady clock for
// intervals, and pauses. The ageing, repeat and waiting rules read
// time only through it, so tests can put in a clock of their own instead of
// waiting.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>

class Clock {
 public:
  virtual ~Clock() = default;
  virtual time_t Now() const;
  // The same wall clock in milliseconds since the epoch: when a rule that
  // counts whole seconds of Now() falls due within the second.
  virtual int64_t WallMs() const;
  // For waits shorter than a second and intervals: a clock that never goes
  // back.
  virtual std::chrono::steady_clock::time_point SteadyNow() const;
  // SteadyNow in milliseconds from its arbitrary start.
  int64_t SteadyMs() const;
  virtual void Pause(std::chrono::microseconds duration) const;

  // The real clock, shared by everyone who did not get another one.
  static std::shared_ptr<const Clock> System();
};
