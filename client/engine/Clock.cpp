#include "client/engine/Clock.h"

#include <thread>

time_t Clock::Now() const { return time(nullptr); }

void Clock::Pause(std::chrono::microseconds duration) const { std::this_thread::sleep_for(duration); }

std::shared_ptr<const Clock> Clock::System() {
  static const auto systemClock = std::make_shared<const Clock>();
  return systemClock;
}
