// The outgoing half of the video path: camera frames through the capture
// callback, the encoder opening with its bit rate, the sync tokens of the
// audio engine, and the records that the manager pass bundles.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "client/engine/EncoderQueue.h"
#include "client/engine/VideoTestController.h"
#include "testsupport/TestSupport.h"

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
  for (ImageUnit& preview : controller_.LocalFrames().TakeAll()) std::free(preview.data_buffer);

  record_.sendVideo = 0;
  const Bytes frame = ScaledPatternFrame(1, 640, 480);
  controller_.Capture(frame, 640, 480);
  std::list<ImageUnit> previews = controller_.LocalFrames().TakeAll();
  ASSERT_EQ(previews.size(), 1u);
  Bytes expected(176 * 144 * 3);
  ScaleRGB24(frame.data(), 640, 480, expected.data(), 176, 144);
  EXPECT_EQ(previews.front().width, 176);
  EXPECT_EQ(previews.front().height, 144);
  EXPECT_EQ(PayloadOf(previews.front()), expected);
  for (ImageUnit& preview : previews) std::free(preview.data_buffer);

  // The next call's first pass finds no frame to send again.
  record_.sendVideo = 1;
  controller_.MakeAudioPacket();
  controller_.FlushEncoderQueue();
  EXPECT_TRUE(controller_.TakeEncodedRecords().empty());
  EXPECT_EQ(Counter(SessionRecord::VideoCapturedCounter), 1u);
}

TEST_F(EncoderFeed, TheEmbeddedPreviewIs256By192AndA176By144FrameIsCopiedAsItIs) {
  struct Case {
    bool embed;
    int width, height;
    int previewWidth, previewHeight;
  };
  for (const Case& c : {Case{true, 640, 480, 256, 192}, Case{false, 176, 144, 176, 144}}) {
    controller_.SetEmbed(c.embed);
    const Bytes frame = ScaledPatternFrame(0, c.width, c.height);
    controller_.Capture(frame, c.width, c.height);
    std::list<ImageUnit> previews = controller_.LocalFrames().TakeAll();
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews.front().width, c.previewWidth);
    EXPECT_EQ(previews.front().height, c.previewHeight);
    if (c.width == c.previewWidth) {
      EXPECT_EQ(PayloadOf(previews.front()), frame);
    }
    for (ImageUnit& preview : previews) std::free(preview.data_buffer);
  }
}

// A one-row frame whose pixels all hold `value`.
Bytes FilledRow(int width, uint8_t value) { return Bytes(static_cast<size_t>(width) * 3, value); }

class NewestFrameHandOver : public ::testing::Test {
 protected:
  static constexpr size_t kCapacity = 64;

  void SetUp() override { newest_.data_buffer = static_cast<uint8_t*>(std::calloc(kCapacity, 1)); }
  void TearDown() override { std::free(newest_.data_buffer); }

  void Append(int width, uint8_t value) { queue_.Append(FilledRow(width, value).data(), width, 1); }
  Bytes Newest() const {
    return Bytes(newest_.data_buffer, newest_.data_buffer + static_cast<size_t>(newest_.width) * newest_.height * 3);
  }

  EncoderQueue queue_{kCapacity};
  ImageUnit newest_;
};

TEST_F(NewestFrameHandOver, ThePassGetsTheNewestFrameAndAClearDropsTheOneBeforeIt) {
  for (uint8_t n = 1; n <= 5; ++n) Append(n, n);
  queue_.TakeNewest(newest_);
  EXPECT_EQ(newest_.width, 5);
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
  EXPECT_EQ(newest_.width, 0);
  EXPECT_EQ(newest_.height, 0);
  EXPECT_EQ(Bytes(newest_.data_buffer, newest_.data_buffer + kCapacity), Bytes(kCapacity, 0));
}

TEST_F(NewestFrameHandOver, AFrameLargerThanTheBuffersIsDropped) {
  Append(2, 2);
  Append(kCapacity / 3 + 1, 9);
  queue_.TakeNewest(newest_);
  EXPECT_EQ(Newest(), FilledRow(2, 2));
}

// Camera frames arrive 30 times a second: they go round the same three
// buffers instead of costing an allocation (and its page faults) each.
TEST_F(NewestFrameHandOver, FramesGoRoundThreeBuffers) {
  std::set<uint8_t*> buffers;
  for (uint8_t n = 1; n <= 20; ++n) {
    Append(4, n);
    if (n % 3 != 0) queue_.TakeNewest(newest_);
    buffers.insert(newest_.data_buffer);
    ASSERT_EQ(Newest(), FilledRow(4, n % 3 != 0 ? n : n - 1));
  }
  EXPECT_LE(buffers.size(), 3u);
}

}  // namespace
