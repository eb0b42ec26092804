// What a call leaves behind on the incoming video path: the receivers with
// their decoders and pictures go when the call ends, so calls one after the
// other hold no more than the first one did; and a window timer that stops
// taking pictures costs no more than the remote list's bound.

#include <gtest/gtest.h>

#include "testsupport/HeapInUse.h"
#include "testsupport/client/engine/VideoTestController.h"

namespace {

constexpr time_t kNow = PreparedVideoController::kStart;
constexpr uint32_t kPeer = 3;

class CallMemory : public ::testing::Test {
 protected:
  // One call of the peer's under `session`: its pictures decoded and shown,
  // then the call off.
  void Call(uint32_t session) {
    StartCall(session);
    EndCall();
  }
  void StartCall(uint32_t session) {
    controller_.Session()->acceptRemoteVideo = 1;
    for (size_t i = 0; i < packets_.size(); ++i) {
      job_unit_context unit = VideoUnit(kPeer, packets_[i], kNow, i == 0 ? 50 : 51);
      unit.session_ssrc = session;
      controller_.DirectMediaQueue().Push(unit);
    }
    controller_.ProcessDirectMediaQueue();
    DrawRemote();
  }
  void EndCall() {
    controller_.Session()->acceptRemoteVideo = 0;
    controller_.ProcessDirectMediaQueue();
    DrawRemote();
  }
  // The window timer's part: every entry taken, its pixels and record freed.
  size_t DrawRemote() {
    size_t pictures = 0;
    for (ImageUnit& frame : controller_.RemoteFrames().TakeAll()) {
      pictures += frame.data_buffer != nullptr;
      delete static_cast<PlayerRecord*>(frame.context);
      std::free(frame.data_buffer);
    }
    return pictures;
  }

  PreparedVideoController controller_;
  const std::vector<Bytes> packets_ = EncodedFramePackets(640, 480, 8);
};

TEST_F(CallMemory, AHundredCallsHoldNoMoreThanTheFirstFew) {
  for (uint32_t session = 1; session <= 3; ++session) Call(session);
  const size_t before = HeapBytesInUse();
  for (uint32_t session = 4; session <= 103; ++session) Call(session);
  const size_t after = HeapBytesInUse();
  // One receiver left behind would hold more than a megabyte.
  EXPECT_LT(after, before + 64 * 1024) << "before " << before << ", after " << after;
  EXPECT_EQ(controller_.Session()->statistics[SessionRecord::VideoDecoderErrCnt], 0u);
}

// The receiver's decoder and picture buffer go with the call, not seconds
// later.
TEST_F(CallMemory, TheEndOfACallGivesBackItsReceiverAtOnce) {
  Call(1);
  StartCall(2);
  const size_t inCall = HeapBytesInUse();
  EndCall();
  EXPECT_GT(inCall, HeapBytesInUse() + OrvikReceiverBase::kPictureBufferBytes);
}

TEST_F(CallMemory, AStalledWindowTimerCostsNoMoreThanTheRemoteListsBound) {
  SessionRecord& record = *controller_.Session();
  record.acceptRemoteVideo = 1;
  const std::vector<Bytes> stream = EncodedFramePackets(640, 480, 60);
  const auto feed = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      controller_.DirectMediaQueue().Push(VideoUnit(kPeer, stream[i], kNow, i == 0 ? 50 : 51));
      controller_.ProcessDirectMediaQueue();
    }
  };
  // Past the bound, the receiver's decoder and the waiting pictures are all
  // there is; forty more pictures add nothing.
  feed(0, 20);
  const size_t stalled = HeapBytesInUse();
  feed(20, stream.size());
  constexpr size_t kPictureBytes = 640 * 480 * 3;
  EXPECT_LT(HeapBytesInUse(), stalled + kPictureBytes / 2);
  EXPECT_EQ(controller_.RemoteFrames().Dropped(), stream.size() - kHeldRemotePictures);

  // The open event is never pushed out: the screen still opens.
  size_t opens = 0;
  size_t pictures = 0;
  for (ImageUnit& frame : controller_.RemoteFrames().TakeAll()) {
    opens += frame.context != nullptr;
    pictures += frame.data_buffer != nullptr;
    delete static_cast<PlayerRecord*>(frame.context);
    std::free(frame.data_buffer);
  }
  EXPECT_EQ(opens, 1u);
  EXPECT_EQ(pictures, kHeldRemotePictures);
}

TEST_F(CallMemory, AStalledReceiverThreadHoldsAtMostTheMediaQueuesBoundOfVideo) {
  controller_.DirectMediaQueue().Push(VideoUnit(kPeer, packets_[0], kNow));
  job_unit_context close;
  close.abort = true;
  close.message_code = 139;
  close.Sender_ID = kPeer;
  controller_.DirectMediaQueue().Push(close);
  for (int i = 0; i < 200; ++i) controller_.DirectMediaQueue().Push(VideoUnit(kPeer, packets_[1], kNow, 51));

  size_t video = 0;
  size_t closes = 0;
  for (job_unit_context& entry : controller_.DirectMediaQueue().TakeAll()) {
    video += IsVideoUnit(entry);
    closes += entry.abort;
    std::free(entry.data_buffer);
  }
  EXPECT_EQ(video, kHeldVideoUnits);
  EXPECT_EQ(closes, 1u);
}

}  // namespace
