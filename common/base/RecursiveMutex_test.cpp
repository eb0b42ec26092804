#include "common/base/RecursiveMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/base/DetachedThread.h"

namespace {

TEST(RecursiveMutex, TheHolderMayLockAgainAndOthersWaitForTheLastUnlock) {
  pthread_mutex_t mutex;
  ASSERT_TRUE(CreateRecursiveMutex(&mutex, "Create test"));
  ASSERT_TRUE(LockMutex(&mutex, "Get test"));
  ASSERT_TRUE(LockMutex(&mutex, "Get test"));

  std::atomic<bool> otherGotIt{false};
  std::thread other([&] {
    MutexGuard guard(&mutex, "Get test");
    otherGotIt = guard.Held();
  });
  EXPECT_EQ(UnlockMutex(&mutex), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(otherGotIt);  // still held once
  EXPECT_EQ(UnlockMutex(&mutex), 0);
  other.join();
  EXPECT_TRUE(otherGotIt);
  EXPECT_EQ(DestroyMutex(&mutex), 0);
}

TEST(StartDetachedThread, RunsTheRoutineWithItsArgument) {
  std::atomic<int> value{0};
  pthread_t handle;
  ASSERT_TRUE(StartDetachedThread(
      &handle, "Start.test",
      [](void* argument) -> void* {
        static_cast<std::atomic<int>*>(argument)->store(7);
        return nullptr;
      },
      &value));
  for (int i = 0; i < 200 && value == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(value, 7);
}

}  // namespace
