#include "client/engine/Clock.h"

#include <thread>

#include "common/base/SteadyMilliseconds.h"

time_t Clock::Now() const { return time(nullptr); }

int64_t Clock::WallMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::chrono::steady_clock::time_point Clock::SteadyNow() const { return std::chrono::steady_clock::now(); }
int64_t Clock::SteadyMs() const { return SteadyMillisecondsAt(SteadyNow()); }

void Clock::Pause(std::chrono::microseconds duration) const { std::this_thread::sleep_for(duration); }

std::shared_ptr<const Clock> Clock::System() {
  static const auto systemClock = std::make_shared<const Clock>();
  return systemClock;
}
