// The video receiver thread's passes decode each sender's frames in the order
// they were sent, whatever order the network brought them in.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "testsupport/client/engine/VideoTestController.h"

namespace {

constexpr time_t kNow = PreparedVideoController::kStart;
constexpr uint32_t kSenderId = 3;
// A sender's media numbering: one datagram and 60 ms of sound per message.
constexpr uint32_t kFirstSequence = 900;
constexpr uint32_t kSequenceStep = 61;

// The index-th frame packet that the sender sent, numbered as the media
// intake numbers it, or without a number.
job_unit_context SentUnit(const Bytes& packet, uint32_t index, bool numbered) {
  job_unit_context unit = VideoUnit(kSenderId, packet, kNow, index == 0 ? 50 : 51);
  if (numbered) {
    unit.Seqnumber = kFirstSequence + index * kSequenceStep;
    unit.successor_seqnumber = unit.Seqnumber + kSequenceStep;
  }
  return unit;
}

size_t TakePictures(OrvikCommon& controller) {
  size_t pictures = 0;
  for (ImageUnit& frame : controller.RemoteFrames().TakeAll()) {
    if (frame.data_buffer != nullptr) ++pictures;
    std::free(frame.data_buffer);
    delete static_cast<PlayerRecord*>(frame.context);
  }
  return pictures;
}

// The key frame, then its two successors swapped: decoded as they came, the
// second breaks the stream; numbered, they are decoded as they were sent.
TEST(VideoReceiversInOrder, ASwappedPairOfFramesDecodesWithoutAnError) {
  const std::vector<Bytes> packets = EncodedFramePackets(176, 144, 3);
  ASSERT_EQ(packets.size(), 3u);
  struct Case {
    bool numbered;
    bool relayed;
    bool decoderErrors;
  };
  for (const Case& c : {Case{false, false, true}, Case{true, false, false}, Case{true, true, false}}) {
    SCOPED_TRACE(std::string(c.numbered ? "numbered" : "not numbered") + (c.relayed ? ", relayed" : ", direct"));
    PreparedVideoController controller;
    SessionRecord& record = *controller.Session();
    record.acceptRemoteVideo = 1;
    MediaQueue& queue = c.relayed ? controller.RelayedMediaQueue() : controller.DirectMediaQueue();
    for (const uint32_t index : {0u, 2u, 1u}) queue.Push(SentUnit(packets[index], index, c.numbered));
    controller.SuperviseReceivers();
    EXPECT_EQ(record.statistics[SessionRecord::VideoDecoderErrCnt] > 0, c.decoderErrors);
    const size_t pictures = TakePictures(controller);
    if (!c.decoderErrors) {
      EXPECT_EQ(pictures, 3u);
    }
    EXPECT_EQ(record.statistics[SessionRecord::VideoLateCounter], 0u);
  }
}

TEST(VideoReceiversInOrder, AFrameArrivingAfterItsSuccessorWasShownIsCountedLate) {
  const std::vector<Bytes> packets = EncodedFramePackets(176, 144, 3);
  ASSERT_EQ(packets.size(), 3u);
  PreparedVideoController controller;
  SessionRecord& record = *controller.Session();
  record.acceptRemoteVideo = 1;
  controller.DirectMediaQueue().Push(SentUnit(packets[0], 0, true));
  controller.DirectMediaQueue().Push(SentUnit(packets[2], 2, true));
  controller.ProcessDirectMediaQueue();
  EXPECT_EQ(TakePictures(controller), 1u);  // the third frame waits for the second

  // The second frame does not come within a picture interval: the third
  // goes on without it, and the second, when it comes, is dropped.
  std::this_thread::sleep_for(VideoReorderBuffer::kPictureInterval);
  controller.ProcessDirectMediaQueue();
  controller.DirectMediaQueue().Push(SentUnit(packets[1], 1, true));
  controller.ProcessDirectMediaQueue();
  EXPECT_EQ(record.statistics[SessionRecord::VideoLateCounter], 1u);
  EXPECT_EQ(record.statistics[SessionRecord::VideoRemoteProdCounter], 2u);
  TakePictures(controller);
}

}  // namespace
