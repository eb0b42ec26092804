#include "common/base/WakeSignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Long enough that a wait ending this late was not woken; the tests never
// wait it out unless the signal is broken.
constexpr milliseconds kNeverReached{10000};
constexpr milliseconds kShortWait{20};

milliseconds Since(steady_clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
}

TEST(WakeSignal, ANoticeGivenBeforeTheWaitIsKept) {
  WakeSignal signal;
  signal.Notify();
  const auto start = steady_clock::now();
  EXPECT_TRUE(signal.WaitFor(kNeverReached));
  EXPECT_LT(Since(start), kNeverReached / 2);
}

TEST(WakeSignal, WithoutANoticeTheWaitEndsAfterTheLongestWait) {
  WakeSignal signal;
  const auto start = steady_clock::now();
  EXPECT_FALSE(signal.WaitFor(kShortWait));
  EXPECT_GE(Since(start), kShortWait);
}

TEST(WakeSignal, ManyNoticesWakeOnce) {
  WakeSignal signal;
  for (int i = 0; i < 100; ++i) signal.Notify();
  EXPECT_TRUE(signal.WaitFor(kNeverReached));
  EXPECT_FALSE(signal.WaitFor(kShortWait));
}

TEST(WakeSignal, ANoticeFromAnotherThreadWakesTheWaiterAtOnce) {
  WakeSignal signal;
  WakeSignal waiting;
  bool woken = false;
  milliseconds waited{};
  std::thread waiter([&] {
    waiting.Notify();
    const auto start = steady_clock::now();
    woken = signal.WaitFor(kNeverReached);
    waited = Since(start);
  });
  ASSERT_TRUE(waiting.WaitFor(kNeverReached));
  signal.Notify();
  waiter.join();
  EXPECT_TRUE(woken);
  EXPECT_LT(waited, kNeverReached / 2);
}

// A bound that ends in the past would make every wait of an idle thread
// return at once: the waiter must still be asleep when the notice comes.
TEST(WakeSignal, WithNoDeadlineOnlyANoticeEndsTheWait) {
  WakeSignal signal;
  std::atomic<bool> returned{false};
  bool woken = false;
  std::thread waiter([&] {
    woken = signal.WaitFor(WakeSignal::kNoDeadline);
    returned = true;
  });
  std::this_thread::sleep_for(kShortWait);
  EXPECT_FALSE(returned);
  signal.Notify();
  waiter.join();
  EXPECT_TRUE(woken);
}

}  // namespace
