// The video receiver thread's waits: a media entry wakes it at once, the
// stopping flag ends it at once, during a call without work it sleeps its
// whole period, and without a call it sleeps until the call's end or work
// wakes it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "testsupport/client/engine/VideoTestController.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class ReceiverThreadController : public VideoController {
 public:
  void SuperviseReceivers() override {
    ++passes_;
    VideoController::SuperviseReceivers();
  }
  std::chrono::microseconds VideoReceiverWait() const override {
    return longestWait_ ? *longestWait_ : VideoController::VideoReceiverWait();
  }

  // Set before the thread starts.
  void SetLongestWait(std::chrono::microseconds wait) { longestWait_ = wait; }
  void Start() {
    thread_ = std::thread([this] { VideoReceiverLoop(); });
  }
  // The time the thread took to end after the stopping flag.
  milliseconds StopAndJoin() {
    const auto asked = Clock::now();
    SetStopping();
    thread_.join();
    return std::chrono::duration_cast<milliseconds>(Clock::now() - asked);
  }
  int Passes() const { return passes_; }

 private:
  std::optional<std::chrono::microseconds> longestWait_;  // the controller's own without one
  std::atomic<int> passes_{0};
  std::thread thread_;
};

// Takes the remote list's entries; true when one was a remote screen's close.
bool TakeClose(OrvikCommon& controller) {
  bool close = false;
  for (ImageUnit& frame : controller.RemoteFrames().TakeAll()) {
    close = close || frame.abort;
    std::free(frame.data_buffer);
    delete static_cast<PlayerRecord*>(frame.context);
  }
  return close;
}

bool TakePicture(OrvikCommon& controller) {
  bool picture = false;
  for (ImageUnit& frame : controller.RemoteFrames().TakeAll()) {
    picture = picture || frame.data_buffer != nullptr;
    std::free(frame.data_buffer);
    delete static_cast<PlayerRecord*>(frame.context);
  }
  return picture;
}

// Periods far longer than the test may take: any wait that runs them out
// shows as a failure long before it ends.
constexpr milliseconds kLongPeriod{60000};
constexpr milliseconds kMuchSooner{5000};

TEST(VideoReceiverThread, AnEntryIsDecodedAtOnceAndTheStopFlagEndsTheWait) {
  Prepared<ReceiverThreadController> controller;
  controller.Session()->acceptRemoteVideo = 1;
  const Bytes packet = EncodedFramePackets(176, 144, 1).at(0);
  controller.SetLongestWait(kLongPeriod);
  controller.Start();
  ASSERT_TRUE(Eventually([&] { return controller.Passes() == 1; }));

  const auto pushed = Clock::now();
  controller.DirectMediaQueue().Push(VideoUnit(3, packet, Prepared<ReceiverThreadController>::kStart));
  ASSERT_TRUE(Eventually([&] { return TakePicture(controller); }));
  EXPECT_LT(Clock::now() - pushed, kMuchSooner);

  EXPECT_LT(controller.StopAndJoin(), kMuchSooner);
  // The first pass, the one the entry asked for, and none for the stop.
  EXPECT_EQ(controller.Passes(), 2);
}

TEST(VideoReceiverThread, AnEntryOfTheRelayedQueueWakesItToo) {
  Prepared<ReceiverThreadController> controller;
  controller.SetLongestWait(kLongPeriod);
  controller.Start();
  ASSERT_TRUE(Eventually([&] { return controller.Passes() == 1; }));
  controller.RelayedMediaQueue().Push(job_unit_context());
  EXPECT_TRUE(Eventually([&] { return controller.Passes() == 2; }));
  EXPECT_LT(controller.StopAndJoin(), kMuchSooner);
}

TEST(VideoReceiverThread, AFrameHeldForAMissingPredecessorIsDecodedWhenItsWaitRunsOut) {
  Prepared<ReceiverThreadController> controller;
  controller.Session()->acceptRemoteVideo = 1;
  const std::vector<Bytes> packets = EncodedFramePackets(176, 144, 2);
  ASSERT_EQ(packets.size(), 2u);
  // The second frame's sender numbered a message between the two that never
  // comes.
  job_unit_context first = VideoUnit(3, packets[0], Prepared<ReceiverThreadController>::kStart);
  first.Seqnumber = 900;
  first.successor_seqnumber = 961;
  job_unit_context second = VideoUnit(3, packets[1], Prepared<ReceiverThreadController>::kStart, 51);
  second.Seqnumber = 1022;
  second.successor_seqnumber = 1083;
  controller.SetLongestWait(kLongPeriod);
  controller.Start();
  controller.DirectMediaQueue().Push(first);
  ASSERT_TRUE(Eventually([&] { return TakePicture(controller); }));
  ASSERT_TRUE(Eventually([&] { return controller.Passes() == 2; }));

  const auto pushed = Clock::now();
  controller.DirectMediaQueue().Push(second);
  ASSERT_TRUE(Eventually([&] { return TakePicture(controller); }));
  EXPECT_GE(Clock::now() - pushed, VideoReorderBuffer::kPictureInterval);
  EXPECT_LT(Clock::now() - pushed, kMuchSooner);
  std::this_thread::sleep_for(milliseconds(200));
  // The frame's arrival and the end of its wait; no pass spins meanwhile.
  EXPECT_EQ(controller.Passes(), 4);
  EXPECT_LT(controller.StopAndJoin(), kMuchSooner);
}

TEST(VideoReceiverThread, WithoutACallItSleepsUntilTheCallsEndClosesTheReceivers) {
  Prepared<ReceiverThreadController> controller;
  controller.PrepareAudio();
  controller.UpdateCallState(true);
  controller.Start();
  controller.DirectMediaQueue().Push(
      VideoUnit(3, EncodedFramePackets(176, 144, 1).at(0), Prepared<ReceiverThreadController>::kStart));
  ASSERT_TRUE(Eventually([&] { return TakePicture(controller); }));

  controller.UpdateCallState(false);
  ASSERT_TRUE(Eventually([&] { return TakeClose(controller); }));
  const int passes = controller.Passes();
  // The manager turns the call off on every pass without a session: those
  // that end nothing wake nobody.
  for (int pass = 0; pass < 3; ++pass) controller.UpdateCallState(false);
  std::this_thread::sleep_for(milliseconds(300));
  // Five in-call periods went by without a pass.
  EXPECT_EQ(controller.Passes(), passes);
  EXPECT_LT(controller.StopAndJoin(), kMuchSooner);
  EXPECT_EQ(controller.Passes(), passes);
}

TEST(VideoReceiverThread, WithoutWorkItWakesOncePerPeriod) {
  constexpr milliseconds kPeriod{20};
  Prepared<ReceiverThreadController> controller;
  controller.SetLongestWait(kPeriod);
  const auto started = Clock::now();
  controller.Start();
  std::this_thread::sleep_for(milliseconds(300));
  controller.StopAndJoin();
  const auto ran = std::chrono::duration_cast<milliseconds>(Clock::now() - started);
  // One pass at the start and one after each whole period; a loaded machine
  // only makes fewer.
  EXPECT_LE(controller.Passes(), ran / kPeriod + 1);
  EXPECT_GE(controller.Passes(), 3);
}

}  // namespace
