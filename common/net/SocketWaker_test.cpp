#include "common/net/SocketWaker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "testsupport/common/net/LoopbackTestSocket.h"

namespace {

using Outcome = SocketWaker::Outcome;

TEST(SocketWaker, ADatagramOrAWakeEndsAWaitWithoutLimit) {
  LoopbackSocket receiver;
  LoopbackSocket sender;
  SocketWaker waker;
  sender.SendTo(receiver, "x");
  EXPECT_EQ(waker.Wait(receiver.Descriptor(), -1), Outcome::kReadable);
  EXPECT_EQ(receiver.Receive(), "x");

  std::atomic<bool> returned{false};
  Outcome outcome = Outcome::kFailed;
  std::thread waiter([&] {
    outcome = waker.Wait(receiver.Descriptor(), -1);
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(returned);  // no period: nothing came, so it still sleeps
  waker.Wake();
  waiter.join();
  EXPECT_EQ(outcome, Outcome::kWoken);
}

TEST(SocketWaker, AWakeIsKeptUntilTheNextWaitAndUsedUpThere) {
  LoopbackSocket receiver;
  SocketWaker waker;
  waker.Wake();
  waker.Wake();
  EXPECT_EQ(waker.Wait(receiver.Descriptor(), -1), Outcome::kWoken);
  EXPECT_EQ(waker.Wait(receiver.Descriptor(), 0), Outcome::kTimedOut);
}

TEST(SocketWaker, AWakeThatComesWithADatagramWaitsForTheNextWait) {
  LoopbackSocket receiver;
  LoopbackSocket sender;
  SocketWaker waker;
  sender.SendTo(receiver, "x");
  waker.Wake();
  EXPECT_EQ(waker.Wait(receiver.Descriptor(), -1), Outcome::kReadable);
  EXPECT_EQ(receiver.Receive(), "x");
  EXPECT_EQ(waker.Wait(receiver.Descriptor(), -1), Outcome::kWoken);
}

}  // namespace
