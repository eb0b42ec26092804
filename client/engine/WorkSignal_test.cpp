#include "client/engine/WorkSignal.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

TEST(WorkSignal, ANotifyBeforeTheWaitIsKeptAndUsedOnce) {
  WorkSignal signal;
  signal.Notify();
  signal.Notify();
  const auto started = Clock::now();
  EXPECT_TRUE(signal.WaitFor(milliseconds(60000)));
  EXPECT_LT(Clock::now() - started, milliseconds(5000));
  EXPECT_FALSE(signal.WaitFor(milliseconds(20)));
  EXPECT_GE(Clock::now() - started, milliseconds(20));
}

TEST(WorkSignal, ANotifyFromAnotherThreadEndsALongWait) {
  WorkSignal signal;
  const auto started = Clock::now();
  std::thread producer([&signal] {
    std::this_thread::sleep_for(milliseconds(20));
    signal.Notify();
  });
  EXPECT_TRUE(signal.WaitFor(milliseconds(60000)));
  EXPECT_LT(Clock::now() - started, milliseconds(5000));
  producer.join();
}

}  // namespace
