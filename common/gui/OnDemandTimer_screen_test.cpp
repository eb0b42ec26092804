#include "common/gui/OnDemandTimer.h"

#include <gtest/gtest.h>
#include <wx/evtloop.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

// Work items that another thread queues; each tick takes one.
struct Queue {
  std::atomic<int> queued{0};
  int ticks = 0;

  static void Tick(void* context) {
    auto* self = static_cast<Queue*>(context);
    ++self->ticks;
    if (self->queued > 0) --self->queued;
  }
  static bool Pending(void* context) { return static_cast<Queue*>(context)->queued > 0; }
};

// Runs the toolkit's events until `done` holds or 3 s passed.
void RunEventsUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  wxGUIEventLoop loop;
  wxEventLoopActivator active(&loop);
  wxTimer look;
  look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (done() || std::chrono::steady_clock::now() > deadline) loop.Exit();
  });
  look.Start(5);
  loop.Run();
}

void RunEventsFor(std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  RunEventsUntil([end] { return std::chrono::steady_clock::now() >= end; });
}

TEST(OnDemandTimer, TicksOncePerQueuedItemAfterAWakeFromAnotherThreadThenSleeps) {
  Queue queue;
  OnDemandTimer timer(&Queue::Tick, &Queue::Pending, &queue, 10);
  RunEventsFor(std::chrono::milliseconds(100));
  EXPECT_EQ(queue.ticks, 0);  // nothing queued, no tick

  std::thread([&] {
    queue.queued = 3;
    for (int wake = 0; wake < 5; ++wake) timer.Wake();  // later wakes cost nothing
  }).join();
  RunEventsUntil([&] { return queue.queued == 0 && !timer.IsRunning(); });
  EXPECT_EQ(queue.queued, 0);
  EXPECT_FALSE(timer.IsRunning());
  EXPECT_EQ(queue.ticks, 3);

  RunEventsFor(std::chrono::milliseconds(100));
  EXPECT_EQ(queue.ticks, 3);
  // Stopped, the timer answers the next wake again.
  queue.queued = 1;
  timer.Wake();
  RunEventsUntil([&] { return queue.queued == 0 && !timer.IsRunning(); });
  EXPECT_EQ(queue.ticks, 4);
}

// Work that comes faster than the period waits for the next tick: the period
// bounds how often the main thread runs it (the frames of a camera faster
// than the window timer are drawn at the timer's rate).
TEST(OnDemandTimer, WorkComingFasterThanThePeriodRunsOncePerPeriod) {
  constexpr int kPeriodMs = 50;
  Queue queue;
  OnDemandTimer timer(&Queue::Tick, &Queue::Pending, &queue, kPeriodMs);
  std::atomic<bool> producing{true};
  const auto started = std::chrono::steady_clock::now();
  std::thread producer([&] {
    while (producing) {
      queue.queued = 1;  // the newest item replaces the one not taken yet
      timer.Wake();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  RunEventsFor(std::chrono::milliseconds(400));
  producing = false;
  producer.join();
  const auto ran = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  // One tick at the first wake and one per period after it; a loaded machine
  // only makes fewer.
  EXPECT_LE(queue.ticks, ran.count() / kPeriodMs + 2);
  EXPECT_GE(queue.ticks, 2);
}

}  // namespace
