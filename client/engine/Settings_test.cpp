// The controller's gains and the echo canceller's switch: what reaches the
// audio engine for each volume, and which pairs of options code and contact
// features code switch the canceller on, for good.

#include <gtest/gtest.h>

#include <cstdio>

#include "agent/records/NetworkContact.h"
#include "client/engine/EchoCancellationRule.h"
#include "common/base/ProcessExit.h"
#include "media/audio/AudioEchoCancelModule.h"
#include "media/audio/AudioInOutStreamManager.h"
#include "testsupport/PrivatePulseAudio.h"
#include "testsupport/client/engine/TestController.h"

namespace {

using Controller = Prepared<OrvikCommon>;

TEST(Gains, TheSpeakerVolumeAndTheMicrophoneSwitchSetTheEngineGains) {
  Controller controller;
  AudioInOutStreamManager& audio = *controller.Audio();
  const struct {
    int percent;
    float gain;
  } cases[] = {{0, 0.01f}, {1, 0.0199f}, {50, 0.995f}, {99, 1.9701f}, {100, 2.0f}};
  for (const auto& c : cases) {
    controller.SetSpeakerVolume(c.percent);
    EXPECT_FLOAT_EQ(audio.SpeakerGain(), c.gain) << c.percent;
  }
  EXPECT_FLOAT_EQ(audio.MicGain(), 1.0f) << "the speaker volume leaves the microphone alone";

  controller.SetMicrophoneOn(false);
  EXPECT_EQ(audio.MicGain(), 0.0f);
  EXPECT_TRUE(audio.IsMicrophoneMuted());
  controller.SetMicrophoneOn(true);
  EXPECT_EQ(audio.MicGain(), 1.0f);
  EXPECT_FLOAT_EQ(audio.SpeakerGain(), 2.0f);
}

TEST(EchoRule, FeaturesCodeIsReadAsADecimalNumberThatFitsThirtyTwoBits) {
  const struct {
    const char* text;
    uint32_t value;
  } cases[] = {
      {"3", 3},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"-4", 0},
      {"4294967295", 4294967295u},
      {"4294967296", 0},
      {"4294967298", 0},  // wrapping would read 2
      {"99999999999999999999999998", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FeaturesCodeValue(c.text), c.value) << c.text;
}

TEST(EchoRule, OnForALowFeatureLevelOrAnEvenCode) {
  const struct {
    uint32_t options;
    const char* features;
    uint32_t level;
    bool on;
  } cases[] = {
      {7, "3", 7, false},  {8, "3", 8, true},   {25, "3", 5, true},           {41, "3", 1, true},
      {27, "3", 7, false}, {27, "4", 7, true},  {0, "3", 0, true},            {20, "3", 20, true},
      {21, "3", 1, true},  {40, "3", 20, true}, {61, "3", 21, false},         {27, "0", 7, false},
      {27, "abc", 7, false}, {27, "4294967298", 7, false}, {27, "12abc", 7, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.options) + "/" + c.features);
    EXPECT_EQ(FeatureLevel(c.options), c.level);
    EXPECT_EQ(EchoCancellationWanted(c.options, FeaturesCodeValue(c.features)), c.on);
  }
}

// The switch is process-wide and never goes off again: each run of this test
// gets a process of its own, so earlier tests cannot have set it.
TEST(EchoSwitchDeathTest, OnceACallNeedsTheCancellerItStaysOnForTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  PointSoundAtMissingServer();
  Controller controller;
  controller.Audio()->InitAlloc(controller.MainLogPath());
  NetworkContact contact;
  contact.certificate.UserFeaturesCode = "3";

  // Prints the canceller's state after each call, for the parent to match.
  const auto run = [&] {
    const struct {
      uint32_t options;
      const NetworkContact* contact;
    } calls[] = {{27, nullptr}, {7, &contact}, {8, &contact}, {7, &contact}, {27, nullptr}};
    std::string states;
    for (const auto& call : calls) {
      controller.Session()->optionsCode = call.options;
      controller.UpdateEchoCancellation(call.contact);
      states += controller.Audio()->EchoCancellationStatus() == AudioEchoCancelModule::kActive ? " on" : " off";
    }
    std::fprintf(stderr, "echo:%s\n", states.c_str());
    const bool logged = controller.Log().find("AudioEchoCancelModule::Status = ACTIVE") != std::string::npos;
    EndProcessAfterLeakCheck(logged ? 0 : 1);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(0), "echo: off off on on on\n");
}

}  // namespace
