#include "common/base/StopSignal.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr milliseconds kNeverReached{10000};

TEST(StopSignal, APauseRunsItsFullLengthUnlessStopped) {
  StopSignal stop;
  const auto start = steady_clock::now();
  EXPECT_FALSE(stop.WaitFor(milliseconds(20)));
  EXPECT_GE(steady_clock::now() - start, milliseconds(20));
  EXPECT_FALSE(stop.Stopped());
}

TEST(StopSignal, AStopEndsEveryWaitAndStays) {
  StopSignal stop;
  std::vector<std::thread> waiters;
  std::vector<char> ended(3, 0);
  const auto start = steady_clock::now();
  waiters.emplace_back([&] { ended[0] = stop.WaitFor(kNeverReached); });
  waiters.emplace_back([&] { ended[1] = stop.WaitFor(kNeverReached); });
  waiters.emplace_back([&] {
    stop.Wait();
    ended[2] = 1;
  });
  stop.Stop();
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_LT(steady_clock::now() - start, kNeverReached / 2);
  EXPECT_EQ(ended, std::vector<char>(3, 1));
  EXPECT_TRUE(stop.Stopped());
  EXPECT_TRUE(stop.WaitFor(kNeverReached));
}

}  // namespace
