// The video receiver thread's waits: it has no period. A media entry wakes
// it at once, a held frame's wait ends when the frame is due, the end of a
// call wakes it once to close the receivers, the stopping flag ends it at
// once, and nothing else wakes it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "testsupport/TestSupport.h"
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

// Far longer than a wake-up may take.
constexpr milliseconds kMuchSooner{5000};
// Five picture intervals: a pass that no work asked for would show.
constexpr milliseconds kQuietSpell{300};

TEST(VideoReceiverThread, AnEntryIsDecodedAtOnceAndTheStopFlagEndsTheWait) {
  Prepared<ReceiverThreadController> controller;
  controller.Session()->acceptRemoteVideo = 1;
  const Bytes packet = EncodedFramePackets(176, 144, 1).at(0);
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

TEST(VideoReceiverThread, InACallItSleepsBetweenEntriesAndTheCallsEndWakesItOnceToCloseTheReceivers) {
  Prepared<ReceiverThreadController> controller;
  controller.PrepareAudio();
  controller.UpdateCallState(true);
  controller.Start();
  controller.DirectMediaQueue().Push(
      VideoUnit(3, EncodedFramePackets(176, 144, 1).at(0), Prepared<ReceiverThreadController>::kStart));
  ASSERT_TRUE(Eventually([&] { return TakePicture(controller); }));
  ASSERT_TRUE(Eventually([&] { return controller.Passes() == 2; }));
  std::this_thread::sleep_for(kQuietSpell);
  EXPECT_EQ(controller.Passes(), 2);

  controller.UpdateCallState(false);
  ASSERT_TRUE(Eventually([&] { return TakeClose(controller); }));
  EXPECT_EQ(controller.Passes(), 3);
  // The manager turns the call off on every pass without a session: only the
  // first, which ended the call, wakes the thread.
  for (int pass = 0; pass < 5; ++pass) controller.UpdateCallState(false);
  std::this_thread::sleep_for(kQuietSpell);
  EXPECT_EQ(controller.Passes(), 3);
  EXPECT_LT(controller.StopAndJoin(), kMuchSooner);
  EXPECT_EQ(controller.Passes(), 3);
}

// The last call's receiver, closed by its sender, goes with the call's end:
// the next call of the same sender, under the same session id, is no unit
// for a receiver its sender closed. Only the call's end wakes the thread
// for it.
TEST(VideoReceiverThread, ASenderThatHungUpShowsItsPicturesInTheNextCallUnderTheSameSession) {
  constexpr uint8_t kCloseSession = 139;
  const std::string receiverClosed = "player->isDead() || player->isClosed()";
  Prepared<ReceiverThreadController> controller;
  controller.PrepareAudio();
  const Bytes keyFrame = EncodedFramePackets(176, 144, 1).at(0);
  controller.Start();
  for (int call = 1; call <= 2; ++call) {
    SCOPED_TRACE(call);
    controller.UpdateCallState(true);
    controller.DirectMediaQueue().Push(VideoUnit(3, keyFrame, controller.TestClock().Now()));
    ASSERT_TRUE(Eventually([&] { return TakePicture(controller); }));
    job_unit_context hangUp;
    hangUp.abort = 1;
    hangUp.message_code = kCloseSession;
    hangUp.Sender_ID = 3;
    controller.DirectMediaQueue().Push(hangUp);
    ASSERT_TRUE(Eventually([&] { return TakeClose(controller); }));
    controller.UpdateCallState(false);
    ASSERT_TRUE(Eventually([&] { return CountOccurrences(controller.Log(), receiverClosed) == size_t(call); }));
  }
  EXPECT_LT(controller.StopAndJoin(), kMuchSooner);
}

}  // namespace
