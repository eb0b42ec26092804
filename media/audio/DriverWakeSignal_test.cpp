#include "media/audio/DriverWakeSignal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(DriverWakeSignal, APostBeforeTheWaitIsKeptAndManyPostsWakeOnce) {
  DriverWakeSignal signal;
  EXPECT_FALSE(signal.TryTake());
  for (int post = 0; post < 5; ++post) signal.Post();
  EXPECT_TRUE(signal.WaitUntil(Clock::now() + milliseconds(1000)));
  EXPECT_FALSE(signal.TryTake());
  signal.Post();
  signal.Wait();  // returns at once
  EXPECT_FALSE(signal.WaitUntil(Clock::now()));
}

TEST(DriverWakeSignal, WaitUntilEndsAtItsDeadlineWithoutAPost) {
  DriverWakeSignal signal;
  const Clock::time_point deadline = Clock::now() + milliseconds(30);
  EXPECT_FALSE(signal.WaitUntil(deadline));
  EXPECT_GE(Clock::now(), deadline);
}

TEST(DriverWakeSignal, APostFromAnotherThreadEndsTheWait) {
  DriverWakeSignal signal;
  const Clock::time_point start = Clock::now();
  std::thread poster([&signal] {
    std::this_thread::sleep_for(milliseconds(20));
    signal.Post();
  });
  EXPECT_TRUE(signal.WaitUntil(start + milliseconds(5000)));
  EXPECT_LT(Clock::now() - start, milliseconds(2000));
  poster.join();
}

}  // namespace
