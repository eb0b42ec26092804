// Video between two controllers in one process: camera frames encoded by
// one controller's manager passes, handed as received video units to the
// other's direct media queue, come out on its remote list as pictures close
// to the frames that were captured.

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "testsupport/client/engine/VideoTestController.h"

namespace {

constexpr uint32_t kSenderId = 200;
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrames = 30;

double LumaOf(const uint8_t* bgr) { return 0.114 * bgr[0] + 0.587 * bgr[1] + 0.299 * bgr[2]; }

double LumaPsnr(const Bytes& a, const Bytes& b) {
  double squares = 0;
  for (size_t i = 0; i + 2 < a.size(); i += 3) {
    const double difference = LumaOf(&a[i]) - LumaOf(&b[i]);
    squares += difference * difference;
  }
  const double mse = squares / (a.size() / 3);
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(VideoBetweenControllers, CapturedFramesArriveAsPicturesOfTheSameSizeAndCloseToThem) {
  PreparedVideoController sender;
  PreparedVideoController receiver;
  sender.PrepareAudio();
  sender.Session()->sendVideo = 1;
  receiver.Session()->acceptRemoteVideo = 1;

  int pictures = 0;
  Bytes previous(static_cast<size_t>(kWidth) * kHeight * 3, 0);
  for (int n = 0; n < kFrames; ++n) {
    const Bytes frame = ScaledPatternFrame(static_cast<uint64_t>(n), kWidth, kHeight);
    sender.Capture(frame, kWidth, kHeight);
    sender.MakeAudioPacket();
    sender.FlushEncoderQueue();
    for (job_unit_context& record : sender.TakeEncodedRecords()) {
      job_unit_context unit = VideoUnit(kSenderId, PayloadOf(record), receiver.TestClock().Now(), record.datatype);
      std::free(record.data_buffer);
      receiver.DirectMediaQueue().Push(unit);
    }
    receiver.ProcessDirectMediaQueue();
    for (ImageUnit& entry : receiver.RemoteFrames().TakeAll()) {
      delete static_cast<PlayerRecord*>(entry.context);
      if (entry.data_buffer == nullptr) continue;
      SCOPED_TRACE(n);
      EXPECT_EQ(entry.Sender_ID, kSenderId);
      EXPECT_EQ(entry.width, kWidth);
      EXPECT_EQ(entry.height, kHeight);
      const Bytes picture = TakeBGR24(entry);
      ASSERT_EQ(picture.size(), frame.size());
      const double psnr = LumaPsnr(picture, frame);
      EXPECT_GE(psnr, 30.0);
      // This pass's frame, not an earlier one shown again.
      EXPECT_GT(psnr, LumaPsnr(picture, previous));
      ++pictures;
      std::free(entry.data_buffer);
    }
    previous = frame;
  }
  EXPECT_GE(pictures, kFrames * 2 / 3);
  EXPECT_EQ(receiver.Session()->statistics[SessionRecord::VideoDecoderErrCnt], 0u);
}

}  // namespace
