#include "media/audio/AECanceller.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "testsupport/TestSupport.h"

namespace {

std::unique_ptr<PlayedFrame> Block(int samples) {
  auto frame = std::make_unique<PlayedFrame>();
  frame->samples.reset(new int16_t[samples]());
  frame->state = 1;
  frame->sampleCount = samples;
  return frame;
}

// The log's texts without their time stamps.
std::vector<std::string> LoggedTexts(const std::string& path) {
  std::istringstream log(ReadWholeFile(path));
  std::vector<std::string> texts;
  for (std::string line; std::getline(log, line);) {
    if (!line.empty()) texts.push_back(line.substr(line.find("  ") + 2));
  }
  return texts;
}

TEST(AECanceller, FrameAndTailFollowTheSampleRate) {
  struct Case {
    uint32_t rate;
    int32_t frame;
    int32_t tail;
  };
  for (const Case& c : {Case{8000, 240, 3360}, Case{16000, 480, 6720}}) {
    AECanceller canceller("", c.rate, 480);
    EXPECT_EQ(c.frame, canceller.FrameSamples()) << c.rate;
    EXPECT_EQ(c.tail, canceller.TailSamples()) << c.rate;
  }
}

// The settings are read back from the preprocessor; those the library does
// not report (dereverb level and decay) show the zero they started with.
// Nothing reaches the terminal: the library warns there when its VAD is set.
TEST(AECanceller, LogsItsSettingsAsReadBack) {
  ScratchFolder folder;
  const std::string log = folder.File("main.log");
  testing::internal::CaptureStderr();
  AECanceller canceller(log, 8000, 480);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const std::vector<std::string> expected = {
      "Creating an AECanceller object...",
      "echoFrameUnitSampleSize=240.",
      "Tail Size=3360.",
      "Sample Rate=8000.",
      "SPEEX_PREPROCESS_GET_DENOISE=1.",
      "SPEEX_PREPROCESS_GET_NOISE_SUPPRESS=-15.",
      "SPEEX_PREPROCESS_GET_ECHO_SUPPRESS=-40.",
      "SPEEX_PREPROCESS_GET_ECHO_SUPPRESS_ACTIVE=-15.",
      "SPEEX_PREPROCESS_GET_AGC=0.",
      "SPEEX_PREPROCESS_GET_AGC_LEVEL=16000.",
      "SPEEX_PREPROCESS_GET_VAD=0.",
      "SPEEX_PREPROCESS_GET_DEREVERB=0.",
      "SPEEX_PREPROCESS_GET_DEREVERB_LEVEL=0.000000.",
      "SPEEX_PREPROCESS_GET_DEREVERB_DECAY=0.000000.",
      "Initialized AEC successfully.",
  };
  EXPECT_EQ(expected, LoggedTexts(log));
}

// Without a capture thread to take them the played blocks would pile up
// for as long as the call lasts.
TEST(AECanceller, KeepsOnlyTheNewestPlayedBlocksWhileNothingIsProcessed) {
  AECanceller canceller("", 8000, 480);
  for (int i = 0; i < 1000; ++i) {
    auto block = Block(480);
    block->sequence = static_cast<uint64_t>(i);
    canceller.AddFarEnd(std::move(block));
  }
  EXPECT_EQ(16u, canceller.QueuedFarEndRecords());
  EXPECT_EQ(1000u, canceller.FarEndRecordsQueued());

  canceller.Process(nullptr, 0, nullptr);
  EXPECT_EQ(0u, canceller.QueuedFarEndRecords());
  EXPECT_EQ(32u, canceller.FarEndFramesPending());
}

TEST(AECanceller, FeedsWholeFramesOfBlocksThatHoldSamples) {
  AECanceller canceller("", 8000, 480);
  canceller.AddFarEnd(nullptr);
  auto empty = std::make_unique<PlayedFrame>();
  empty->sampleCount = 480;
  canceller.AddFarEnd(std::move(empty));
  canceller.AddFarEnd(Block(700));  // two whole frames and a rest
  EXPECT_EQ(2u, canceller.QueuedFarEndRecords());

  canceller.Process(nullptr, 0, nullptr);
  EXPECT_EQ(2u, canceller.FarEndFramesPending());
  EXPECT_EQ(2u, canceller.FarEndRecordsQueued());
}

TEST(AECanceller, ResetZeroesEveryCounter) {
  AECanceller canceller("", 8000, 480);
  std::vector<int16_t> nearEnd(240, 100);
  std::vector<int16_t> out = nearEnd;
  canceller.AddFarEnd(Block(480));
  canceller.Process(nearEnd.data(), 240, out.data());
  ASSERT_EQ(1u, canceller.FarEndFramesPending());
  ASSERT_EQ(1u, canceller.FramesCancelled());
  EXPECT_EQ(5u, canceller.ProgressCounter());  // one before, one between, two per frame, one after

  canceller.ResetCounters();
  EXPECT_EQ(0u, canceller.ProgressCounter());
  EXPECT_EQ(0u, canceller.FarEndRecordsQueued());
  EXPECT_EQ(0u, canceller.FramesCancelled());
  EXPECT_EQ(0u, canceller.FarEndFramesPending());
}

}  // namespace
