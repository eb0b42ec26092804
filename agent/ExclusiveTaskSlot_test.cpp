#include "agent/ExclusiveTaskSlot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

TEST(ExclusiveTaskSlot, ThePlaceComesFreeOnlyWhenItsLastHolderGoes) {
  ExclusiveTaskSlot slot;
  ExclusiveTaskSlot::Hold moved;
  {
    ExclusiveTaskSlot::Hold first = slot.TryTake();
    ASSERT_TRUE(first);
    EXPECT_FALSE(slot.TryTake()) << "taken";
    moved = std::move(first);
  }
  EXPECT_FALSE(slot.TryTake()) << "a moved-from hold gives nothing back";
  ExclusiveTaskSlot other;
  moved = other.TryTake();  // gives the first place back, holds the other
  ASSERT_TRUE(moved);
  EXPECT_FALSE(other.TryTake());
  ExclusiveTaskSlot::Hold again = slot.TryTake();
  EXPECT_TRUE(again);
  moved = ExclusiveTaskSlot::Hold();
  EXPECT_TRUE(other.TryTake());
}

TEST(ExclusiveTaskSlot, ThreadsThatRaceForThePlaceNeverHoldItTogether) {
  ExclusiveTaskSlot slot;
  std::atomic<int> holders{0};
  std::atomic<int> mostHolders{0};
  std::atomic<int> takes{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        ExclusiveTaskSlot::Hold hold = slot.TryTake();
        if (!hold) continue;
        const int now = ++holders;
        int most = mostHolders.load();
        while (now > most && !mostHolders.compare_exchange_weak(most, now)) {
        }
        ++takes;
        --holders;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mostHolders.load(), 1);
  EXPECT_GT(takes.load(), 0);
}
