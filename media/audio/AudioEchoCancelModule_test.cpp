#include "media/audio/AudioEchoCancelModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "media/audio/OfflineEchoCancel.h"
#include "testsupport/TestSupport.h"
#include "testsupport/media/ilbc/ConformanceVectors.h"

namespace {

constexpr size_t kSamplesPerSecond = 8000;

std::vector<int16_t> Speech() { return ReadPcm(ConformanceVector("speech_espeak_8k.s16")); }

// What the microphone takes of `farEnd` played into a room: the speech
// 100 ms later at half its amplitude, over a quiet noise floor.
std::vector<int16_t> EchoOf(const std::vector<int16_t>& farEnd) {
  constexpr size_t kDelay = kSamplesPerSecond / 10;
  std::mt19937 random(20);
  std::normal_distribution<double> noise(0.0, 30.0);
  std::vector<int16_t> nearEnd(farEnd.size());
  for (size_t i = 0; i < nearEnd.size(); ++i) {
    const double echo = i >= kDelay ? farEnd[i - kDelay] / 2.0 : 0.0;
    nearEnd[i] = static_cast<int16_t>(std::clamp(std::lround(echo + noise(random)), -32768L, 32767L));
  }
  return nearEnd;
}

double LevelDb(const std::vector<int16_t>& samples) {
  double energy = 0.0;
  for (int16_t sample : samples) energy += static_cast<double>(sample) * sample;
  return 10.0 * std::log10(energy / static_cast<double>(samples.size()));
}

std::unique_ptr<PlayedFrame> PlayedBlock(int16_t value) {
  auto frame = std::make_unique<PlayedFrame>();
  frame->samples.reset(new int16_t[kEchoBlockSamples]);
  std::fill_n(frame->samples.get(), kEchoBlockSamples, value);
  frame->state = 1;
  frame->sampleCount = kEchoBlockSamples;
  return frame;
}

class EchoCancelModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(module_.Init(log_)); }
  void Activate() { module_.Status(1, log_); }

  ScratchFolder folder_;
  const std::string log_ = folder_.File("main.log");
  AudioEchoCancelModule module_;
};

TEST_F(EchoCancelModuleTest, RemovesTheEchoOfPlayedSpeech) {
  Activate();
  const std::vector<int16_t> farEnd = Speech();
  const std::vector<int16_t> nearEnd = EchoOf(farEnd);
  const std::vector<int16_t> out = CancelEchoOffline(module_, farEnd, nearEnd);
  const double enhancement = EchoReturnLossEnhancementDb(nearEnd, out, 5 * kSamplesPerSecond);
  RecordProperty("EchoReturnLossEnhancementDb", std::to_string(enhancement));
  EXPECT_GE(enhancement, 20.0);
}

TEST_F(EchoCancelModuleTest, KeepsTheLevelOfNearEndSpeechWhenNothingIsHeard) {
  Activate();
  const std::vector<int16_t> nearEnd = Speech();
  const std::vector<int16_t> silence(nearEnd.size(), 0);
  const std::vector<int16_t> out = CancelEchoOffline(module_, silence, nearEnd);
  EXPECT_NEAR(LevelDb(nearEnd), LevelDb(out), 2.0);
  EXPECT_EQ(static_cast<uint32_t>(nearEnd.size() / kEchoBlockSamples * 2), module_.CancelCount());
}

TEST_F(EchoCancelModuleTest, DisabledPassesCapturedAudioUnchangedAndFreesPlayedBlocks) {
  const std::vector<int16_t> farEnd = Speech();
  const std::vector<int16_t> nearEnd = EchoOf(farEnd);
  EXPECT_EQ(nearEnd, CancelEchoOffline(module_, farEnd, nearEnd));
  EXPECT_EQ(0u, module_.PlayLevel());
  EXPECT_EQ(0u, module_.CancelCount());
  EXPECT_EQ(0u, module_.TripLevel());
}

TEST_F(EchoCancelModuleTest, OnePlayedBlockServesOneCapturedChunk) {
  Activate();
  std::vector<int16_t> nearEnd(kEchoBlockSamples, 300);
  std::vector<int16_t> out = nearEnd;
  EXPECT_EQ(1, module_.QueueFarEnd(PlayedBlock(600)));
  EXPECT_EQ(1, module_.Process(nearEnd.data(), kEchoBlockSamples, out.data()));
  EXPECT_EQ(2u, module_.CancelCount());
  EXPECT_EQ(1u, module_.PlayLevel());
  EXPECT_EQ(7u, module_.TripLevel());

  // Both far-end frames were used: the next chunk finds none.
  std::vector<int16_t> untouched(kEchoBlockSamples, 77);
  out = untouched;
  module_.Process(nearEnd.data(), kEchoBlockSamples, out.data());
  EXPECT_EQ(untouched, out);
  EXPECT_EQ(2u, module_.CancelCount());
}

TEST_F(EchoCancelModuleTest, NothingPlayedLeavesTheChunkAlone) {
  Activate();
  const std::vector<int16_t> nearEnd(kEchoBlockSamples, 300);
  const std::vector<int16_t> untouched(kEchoBlockSamples, 77);
  std::vector<int16_t> out = untouched;
  EXPECT_EQ(1, module_.Process(nearEnd.data(), kEchoBlockSamples, out.data()));
  EXPECT_EQ(untouched, out);
  EXPECT_EQ(0u, module_.CancelCount());
}

TEST_F(EchoCancelModuleTest, BlocksPlayedWhileDisabledAreFreedAndQueuedOnesWait) {
  Activate();
  module_.QueueFarEnd(PlayedBlock(600));
  module_.Status(0, log_);
  EXPECT_EQ(0, module_.QueueFarEnd(PlayedBlock(600)));
  EXPECT_EQ(1u, module_.PlayLevel());

  std::vector<int16_t> nearEnd(2 * kEchoBlockSamples, 300);
  std::vector<int16_t> out = nearEnd;
  EXPECT_EQ(0, module_.Process(nearEnd.data(), 2 * kEchoBlockSamples, out.data()));
  EXPECT_EQ(0u, module_.CancelCount());

  Activate();
  module_.Process(nearEnd.data(), 2 * kEchoBlockSamples, out.data());
  EXPECT_EQ(2u, module_.CancelCount());
}

TEST_F(EchoCancelModuleTest, PlayedBlocksWaitingForACaptureThreadAreBounded) {
  Activate();
  for (int i = 0; i < 1000; ++i) module_.QueueFarEnd(PlayedBlock(600));
  std::vector<int16_t> nearEnd(40 * kEchoBlockSamples, 300);
  std::vector<int16_t> out = nearEnd;
  module_.Process(nearEnd.data(), static_cast<int>(nearEnd.size()), out.data());
  EXPECT_EQ(2u * AECanceller::kFarEndQueueLimit, module_.CancelCount());
}

// The counters restart with each call state; what the canceller learnt of
// the room does not.
TEST_F(EchoCancelModuleTest, ResetZeroesTheCountersButKeepsTheAdaptedCanceller) {
  Activate();
  const std::vector<int16_t> farEnd = Speech();
  const std::vector<int16_t> nearEnd = EchoOf(farEnd);
  const size_t split = 117 * kEchoBlockSamples;  // about 7 s
  CancelEchoOffline(module_, {farEnd.begin(), farEnd.begin() + split}, {nearEnd.begin(), nearEnd.begin() + split});
  module_.Reset();
  EXPECT_EQ(0u, module_.TripLevel());
  EXPECT_EQ(0u, module_.PlayLevel());
  EXPECT_EQ(0u, module_.CancelCount());

  const std::vector<int16_t> restNear(nearEnd.begin() + split, nearEnd.end());
  const std::vector<int16_t> out = CancelEchoOffline(module_, {farEnd.begin() + split, farEnd.end()}, restNear);
  EXPECT_GE(EchoReturnLossEnhancementDb(restNear, out, 0), 20.0);
}

TEST_F(EchoCancelModuleTest, LogsTheStatusAtStartAndOnEachChange) {
  Activate();
  Activate();
  module_.Status(0, log_);
  const std::string log = ReadWholeFile(log_);
  const std::string disabled = "AudioEchoCancelModule::Status = DISABLED \n";
  const std::string active = "AudioEchoCancelModule::Status = ACTIVE \n";
  const size_t ready = log.find("Initialized AEC successfully.\n\n");
  ASSERT_NE(std::string::npos, ready);
  const size_t first = log.find(disabled, ready);
  ASSERT_NE(std::string::npos, first);
  const size_t switchedOn = log.find(active, first);
  ASSERT_NE(std::string::npos, switchedOn);
  EXPECT_EQ(std::string::npos, log.find(active, switchedOn + 1));
  EXPECT_NE(std::string::npos, log.find(disabled, switchedOn));
}

TEST_F(EchoCancelModuleTest, WithoutACancellerNothingRunsAndPlayedBlocksAreFreed) {
  Activate();
  module_.QueueFarEnd(PlayedBlock(600));
  module_.Release();
  std::vector<int16_t> nearEnd(kEchoBlockSamples, 300);
  std::vector<int16_t> out = nearEnd;
  EXPECT_EQ(-1, module_.QueueFarEnd(PlayedBlock(600)));
  EXPECT_EQ(0, module_.Process(nearEnd.data(), kEchoBlockSamples, out.data()));
  EXPECT_EQ(nearEnd, out);
  EXPECT_EQ(0u, module_.PlayLevel());
  EXPECT_EQ(0u, module_.TripLevel());
  EXPECT_EQ(0u, module_.CancelCount());
}

}  // namespace
