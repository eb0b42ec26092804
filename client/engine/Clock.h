#pragma once
// The controller's time source: wall-clock seconds and pauses. The ageing,
// repeat and waiting rules read time only through it, so tests can put in a
// clock of their own instead of waiting.

#include <chrono>
#include <ctime>
#include <memory>

class Clock {
 public:
  virtual ~Clock() = default;
  virtual time_t Now() const;
  // For waits shorter than a second.
  virtual std::chrono::steady_clock::time_point SteadyNow() const;
  virtual void Pause(std::chrono::microseconds duration) const;

  // The real clock, shared by everyone who did not get another one.
  static std::shared_ptr<const Clock> System();
};
