// The outgoing half of the video path: camera frames through the capture
// callback, the encoder opening with its bit rate, the sync tokens of the
// audio engine, and the records that the manager pass bundles.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>
#include <string>

#include "client/engine/EncoderQueue.h"
#include "media/video/CameraFramePool.h"
#include "testsupport/TestSupport.h"
#include "testsupport/client/engine/VideoTestController.h"

namespace {

const std::string kOpenedLine = "VideoCodecHandler->InitEncoder = 0 ";
const std::string kRefusedLine = "VideoCodecHandler->InitEncoder = -1000 ";

class EncoderFeed : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_.PrepareAudio();
    record_.sendVideo = 1;
  }

  // One camera frame of the pattern, one audio packet, one manager pass.
  void CaptureAndPass(uint64_t n, int width, int height) {
    controller_.Capture(ScaledPatternFrame(n, width, height), width, height);
    controller_.MakeAudioPacket();
    controller_.FlushEncoderQueue();
  }

  uint32_t Counter(SessionRecord::StatisticsCounter counter) const { return record_.statistics[counter]; }

  PreparedVideoController controller_;
  SessionRecord& record_ = *controller_.Session();
};

TEST(EncoderBitRate, TheFirstFramesOptionsCodeChoosesItForGood) {
  struct Case {
    uint32_t optionsCode;
    int bitRate;
  };
  for (const Case& c : {Case{25, 150000}, Case{20, 450000}, Case{41, 800000}, Case{40, 150000}, Case{0, 450000}}) {
    SCOPED_TRACE(c.optionsCode);
    PreparedVideoController controller;
    controller.Session()->optionsCode = c.optionsCode;
    controller.Capture(ScaledPatternFrame(0, 640, 480), 640, 480);
    EXPECT_EQ(controller.EncoderBitRate(), c.bitRate);
    controller.Session()->optionsCode = c.optionsCode == 41 ? 10 : 50;
    controller.Capture(ScaledPatternFrame(1, 640, 480), 640, 480);
    EXPECT_EQ(controller.EncoderBitRate(), c.bitRate);
    EXPECT_EQ(CountOccurrences(controller.Log(), kOpenedLine), 1u);
  }
}

TEST_F(EncoderFeed, AnUnsupportedFirstFrameDoesNotLeaveTheEncoderClosed) {
  controller_.Capture(ScaledPatternFrame(0, 800, 600), 800, 600);
  EXPECT_EQ(CountOccurrences(controller_.Log(), kRefusedLine), 1u);
  EXPECT_EQ(CountOccurrences(controller_.Log(), kOpenedLine), 0u);

  for (uint64_t n = 1; n <= 3; ++n) CaptureAndPass(n, 640, 480);
  const std::string log = controller_.Log();
  EXPECT_EQ(CountOccurrences(log, kOpenedLine), 1u);
  EXPECT_LT(log.find(kRefusedLine), log.find(kOpenedLine));
  std::list<job_unit_context> records = controller_.TakeEncodedRecords();
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(Counter(SessionRecord::VideoEncCounter), records.size());
  uint8_t expectedDatatype = 50;
  for (const job_unit_context& record : records) {
    ASSERT_GT(record.length, 4u);
    EXPECT_EQ(Bytes(record.data_buffer, record.data_buffer + 4), (Bytes{0x02, 0x80, 0x01, 0xE0}));
    EXPECT_EQ(record.datatype, expectedDatatype);
    expectedDatatype = 51;
  }
  FreeJobs(records);
}

TEST_F(EncoderFeed, ANewCameraSizeReopensTheEncoderWithAKeyFrameOfThatSize) {
  CaptureAndPass(0, 640, 480);
  CaptureAndPass(1, 640, 480);
  CaptureAndPass(2, 352, 288);
  CaptureAndPass(3, 352, 288);
  EXPECT_EQ(CountOccurrences(controller_.Log(), kOpenedLine), 2u);
  std::list<job_unit_context> records = controller_.TakeEncodedRecords();
  ASSERT_EQ(records.size(), 4u);
  const std::vector<Bytes> headers = {{0x02, 0x80, 0x01, 0xE0}, {0x02, 0x80, 0x01, 0xE0}, {0x01, 0x60, 0x01, 0x20},
                                      {0x01, 0x60, 0x01, 0x20}};
  const std::vector<uint8_t> datatypes = {50, 51, 50, 51};
  size_t i = 0;
  for (const job_unit_context& record : records) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Bytes(record.data_buffer, record.data_buffer + 4), headers[i]);
    EXPECT_EQ(record.datatype, datatypes[i]);
    ++i;
  }
  FreeJobs(records);
}

TEST_F(EncoderFeed, EachRecordCarriesTheHighestAudioTimestamp) {
  for (int i = 0; i < 3; ++i) controller_.MakeAudioPacket();  // 180 ms of audio, three tokens
  controller_.Capture(ScaledPatternFrame(0, 640, 480), 640, 480);
  controller_.FlushEncoderQueue();
  controller_.MakeAudioPacket();
  controller_.FlushEncoderQueue();  // no new frame: the newest one again
  std::list<job_unit_context> records = controller_.TakeEncodedRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records.front().group_timestamp, 180u);
  EXPECT_EQ(records.back().group_timestamp, 240u);
  EXPECT_EQ(Counter(SessionRecord::VideoSourceTimeStamp), 240u);
  EXPECT_EQ(Counter(SessionRecord::VideoSourceTimeBase), 240u);
  EXPECT_EQ(Counter(SessionRecord::VideoCapturedCounter), 1u);
  FreeJobs(records);
}

TEST_F(EncoderFeed, WithoutASyncTokenTheFrameWaitsAndIsCountedAsSkipped) {
  controller_.Capture(ScaledPatternFrame(0, 640, 480), 640, 480);
  controller_.FlushEncoderQueue();
  EXPECT_TRUE(controller_.TakeEncodedRecords().empty());
  EXPECT_EQ(Counter(SessionRecord::VideoExtraCounter), 1u);
  EXPECT_EQ(Counter(SessionRecord::VideoOutProdSyncerRounds), 1u);

  controller_.MakeAudioPacket();
  controller_.FlushEncoderQueue();
  std::list<job_unit_context> records = controller_.TakeEncodedRecords();
  EXPECT_EQ(records.size(), 1u);
  EXPECT_EQ(Counter(SessionRecord::VideoExtraCounter), 1u);
  EXPECT_EQ(Counter(SessionRecord::VideoOutProdSyncerRounds), 2u);
  EXPECT_EQ(Counter(SessionRecord::VideoEncCounter), 1u);
  FreeJobs(records);
}

TEST_F(EncoderFeed, OutsideACallFramesOnlyFeedThePreviewAndClearTheNewestFrame) {
  CaptureAndPass(0, 640, 480);
  std::list<job_unit_context> inCall = controller_.TakeEncodedRecords();
  EXPECT_EQ(inCall.size(), 1u);
  FreeJobs(inCall);
  controller_.LocalFrames().Take();

  record_.sendVideo = 0;
  const SharedCameraFrame frame = controller_.Capture(ScaledPatternFrame(1, 640, 480), 640, 480);
  EXPECT_EQ(controller_.LocalFrames().Take(), frame);

  // The next call's first pass finds no frame to send again.
  record_.sendVideo = 1;
  controller_.MakeAudioPacket();
  controller_.FlushEncoderQueue();
  EXPECT_TRUE(controller_.TakeEncodedRecords().empty());
  EXPECT_EQ(Counter(SessionRecord::VideoCapturedCounter), 1u);
}

// The encoder runs on from call to call; a new call's first picture is a key
// frame all the same, which its receiver shows at once.
TEST_F(EncoderFeed, EachCallStartsWithAKeyFrame) {
  controller_.UpdateCallState(true);
  controller_.ResumeCapture();
  for (uint64_t n = 0; n < 5; ++n) CaptureAndPass(n, 176, 144);
  controller_.UpdateCallState(false);
  controller_.UpdateCallState(true);
  controller_.ResumeCapture();
  CaptureAndPass(5, 176, 144);
  CaptureAndPass(6, 176, 144);
  std::list<job_unit_context> records = controller_.TakeEncodedRecords();
  std::vector<int> datatypes;
  for (const job_unit_context& record : records) datatypes.push_back(record.datatype);
  EXPECT_EQ(datatypes, (std::vector<int>{50, 51, 51, 51, 51, 50, 51}));
  FreeJobs(records);
}

// When the partner's media comes back after a silence (an outage of the
// path), the next picture is a key frame, from which the partner's decoder
// starts at once, and another follows half a second later, for a path that
// came back one way first; media that flows on changes nothing.
TEST_F(EncoderFeed, ThePartnersMediaBackAfterASilenceBringsAKeyFrameAndAnotherHalfASecondLater) {
  controller_.TestClock().HoldSteadyNow();
  controller_.UpdateCallState(true);
  controller_.ResumeCapture();
  const struct {
    int64_t silenceMs;  // since the partner's last media
    int datatype;       // of the picture sent next
  } steps[] = {{0, 50},   {100, 51}, {2900, 51}, {2999, 51}, {3000, 50}, {100, 51},
               {400, 50}, {100, 51}, {29000, 50}, {200, 51}, {300, 50}, {0, 51}};
  std::vector<int> expected, datatypes;
  for (uint64_t n = 0; n < std::size(steps); ++n) {
    controller_.TestClock().AdvanceMs(steps[n].silenceMs);
    controller_.NotePartnerMedia();
    CaptureAndPass(n, 176, 144);
    expected.push_back(steps[n].datatype);
  }
  std::list<job_unit_context> records = controller_.TakeEncodedRecords();
  for (const job_unit_context& record : records) datatypes.push_back(record.datatype);
  EXPECT_EQ(datatypes, expected);
  FreeJobs(records);
}

// The camera lends its frames: between two passes a burst of them costs no
// copy (the encoder reads the newest frame where the camera wrote it) and no
// more than the few frames held at once.
class FrameWatchingController : public VideoController {
 public:
  void EncodeVideoFrame(const uint8_t* pixels, int width, int height, int64_t captureMs) override {
    encodedPixels.push_back(pixels);
    VideoController::EncodeVideoFrame(pixels, width, height, captureMs);
  }
  std::vector<const uint8_t*> encodedPixels;
};

TEST(EncoderFeedBurst, ABurstOfFramesCopiesNothingAndTheEncoderGetsTheNewest) {
  Prepared<FrameWatchingController> controller;
  controller.PrepareAudio();
  controller.Session()->sendVideo = 1;
  const Bytes pattern = ScaledPatternFrame(0, 640, 480);
  for (int pass = 0; pass < 10; ++pass) {
    SharedCameraFrame newest;
    for (int n = 0; n < 5; ++n) newest = controller.Capture(pattern, 640, 480);
    controller.MakeAudioPacket();
    controller.FlushEncoderQueue();
    ASSERT_EQ(controller.encodedPixels.size(), static_cast<size_t>(pass) + 1);
    EXPECT_EQ(controller.encodedPixels.back(), newest->pixels.data()) << "pass " << pass;
  }
  // The one being filled, the one waiting for the pass, the one the pass
  // holds, the one waiting for the preview.
  EXPECT_LE(controller.FramePool().Allocations(), 4u);
  std::list<job_unit_context> records = controller.TakeEncodedRecords();
  EXPECT_EQ(records.size(), 10u);
  FreeJobs(records);
}

// What reaches the camera's encoder: the stamp of every picture.
class StampWatchingController : public VideoController {
 public:
  bool EncodeStampedPicture(const uint8_t* pixels, int width, int height, int64_t timeStampMs, int* bytes,
                            bool* keyFrame) override {
    stamps.push_back(timeStampMs);
    return VideoController::EncodeStampedPicture(pixels, width, height, timeStampMs, bytes, keyFrame);
  }
  std::vector<int64_t> stamps;
};

// Passes 60 ms apart, as the audio packets pace them. A pass without a new
// frame sends the newest one again, later; a pass without a sync token gives
// the encoder nothing; a frame taken just before a repeat was stamped does
// not take the encoder's clock back.
TEST(EncoderTimes, CaptureTimesReachTheEncoderInOrderAndARepeatMovesOnWithThePasses) {
  Prepared<StampWatchingController> controller;
  controller.TestClock().HoldSteadyNow();
  controller.PrepareAudio();
  controller.Session()->sendVideo = 1;
  const Bytes pattern = ScaledPatternFrame(0, 640, 480);
  struct Pass {
    int64_t captureMs;  // 0: no new frame
    bool token;
  };
  const Pass passes[] = {{5000, true}, {5060, true}, {0, true}, {0, false}, {0, true}, {5230, true}, {5400, true}};
  for (const Pass& pass : passes) {
    controller.TestClock().AdvanceMs(60);
    if (pass.captureMs != 0) controller.CaptureAt(pattern, 640, 480, pass.captureMs);
    if (pass.token) controller.MakeAudioPacket();
    controller.FlushEncoderQueue();
  }
  EXPECT_EQ(controller.stamps, (std::vector<int64_t>{5000, 5060, 5120, 5240, 5241, 5400}));
  std::list<job_unit_context> records = controller.TakeEncodedRecords();
  EXPECT_FALSE(records.empty());
  FreeJobs(records);
}

TEST_F(EncoderFeed, ThePreviewKeepsTheNewestFrameForAWindowAndTheFirstForTheMap) {
  for (bool embed : {false, true}) {
    SCOPED_TRACE(embed);
    controller_.SetEmbed(embed);
    const Bytes pattern = ScaledPatternFrame(0, 640, 480);
    const SharedCameraFrame first = controller_.Capture(pattern, 640, 480);
    controller_.Capture(pattern, 640, 480);
    const SharedCameraFrame last = controller_.Capture(pattern, 640, 480);
    EXPECT_EQ(controller_.LocalFrames().Take(), embed ? first : last);
    EXPECT_EQ(controller_.LocalFrames().Take(), nullptr);
  }
}

// A minimised window would only drop the frame, after the main thread was
// woken for it; the map's renderer shows it whatever the window does. The
// call's encoder gets every frame.
TEST_F(EncoderFeed, WhileThePreviewIsNotSeenFramesGoToTheEncoderAndOnlyEmbeddedToThePreview) {
  controller_.SetPreviewSeen(false);
  for (bool embed : {false, true}) {
    SCOPED_TRACE(embed);
    controller_.SetEmbed(embed);
    CaptureAndPass(0, 176, 144);
    EXPECT_EQ(controller_.LocalFrames().Take() != nullptr, embed);
  }
  EXPECT_EQ(Counter(SessionRecord::VideoCapturedCounter), 2u);
  std::list<job_unit_context> records = controller_.TakeEncodedRecords();
  FreeJobs(records);
}

// A one-row frame whose pixels all hold `value`.
Bytes FilledRow(int width, uint8_t value) { return Bytes(static_cast<size_t>(width) * 3, value); }

class NewestFrameHandOver : public ::testing::Test {
 protected:
  static constexpr size_t kCapacity = 64;

  void Append(int width, uint8_t value) {
    std::shared_ptr<CameraFrame> frame = pool_.Acquire(width, 1);
    std::fill(frame->pixels.begin(), frame->pixels.end(), value);
    queue_.Append(std::move(frame));
  }
  Bytes Newest() const { return newest_ ? newest_->pixels : Bytes(); }

  CameraFramePool pool_;
  EncoderQueue queue_{kCapacity};
  SharedCameraFrame newest_;
};

TEST_F(NewestFrameHandOver, ThePassGetsTheNewestFrameAndAClearDropsTheOneBeforeIt) {
  for (uint8_t n = 1; n <= 5; ++n) Append(n, n);
  queue_.TakeNewest(newest_);
  ASSERT_NE(newest_, nullptr);
  EXPECT_EQ(newest_->width, 5);
  EXPECT_EQ(Newest(), FilledRow(5, 5));

  queue_.TakeNewest(newest_);  // nothing new: the newest frame stays
  EXPECT_EQ(Newest(), FilledRow(5, 5));

  Append(6, 6);
  queue_.RequestClear();
  Append(7, 7);
  queue_.TakeNewest(newest_);
  EXPECT_EQ(Newest(), FilledRow(7, 7));

  Append(8, 8);
  queue_.RequestClear();
  queue_.TakeNewest(newest_);
  EXPECT_EQ(newest_, nullptr);
}

TEST_F(NewestFrameHandOver, AFrameLargerThanTheCapacityIsDropped) {
  Append(2, 2);
  Append(kCapacity / 3 + 1, 9);
  queue_.TakeNewest(newest_);
  EXPECT_EQ(Newest(), FilledRow(2, 2));
}

// Camera frames arrive 30 times a second: the queue holds only the waiting
// one, so the camera's frames go round instead of costing an allocation (and
// its page faults) each.
TEST_F(NewestFrameHandOver, FramesGoRoundThreeBuffers) {
  for (uint8_t n = 1; n <= 20; ++n) {
    Append(4, n);
    if (n % 3 != 0) queue_.TakeNewest(newest_);
    ASSERT_EQ(Newest(), FilledRow(4, n % 3 != 0 ? n : n - 1));
  }
  EXPECT_LE(pool_.Allocations(), 3u);
}

}  // namespace
