// The call's playback stream against a private PulseAudio daemon, through
// an underrun that the test causes.

#include "media/audio/PlaybackUnderrunRecovery.h"

#include <gtest/gtest.h>
#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "media/audio/PlatformSoundSubSystem.h"
#include "media/audio/SoundStreams.h"
#include "testsupport/PrivatePulseAudio.h"
#include "testsupport/TestSupport.h"

namespace {

// A device thread that stalls once, when the test asks, for far longer than
// the sound server holds.
struct StallOnce {
  std::atomic<bool> due{false};
  std::atomic<bool> done{false};
  std::atomic<long> callsAfter{0};
};

int PlaySilenceStallingOnce(const void* /*input*/, void* output, unsigned long frames,
                            const PaStreamCallbackTimeInfo* /*time*/, PaStreamCallbackFlags /*flags*/,
                            void* userData) {
  auto* stall = static_cast<StallOnce*>(userData);
  std::fill_n(static_cast<int16_t*>(output), frames, int16_t{0});
  if (stall->done) ++stall->callsAfter;
  if (stall->due.exchange(false)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stall->done = true;
  }
  return paContinue;
}

// The indexes of the server's playback streams.
std::vector<int> SinkInputs(const PrivatePulseAudio& pulse, const std::string& listing) {
  std::vector<int> indexes;
  if (pulse.Run("pactl list short sink-inputs > " + listing) != 0) return indexes;
  std::istringstream lines(ReadWholeFile(listing));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) indexes.push_back(std::stoi(line));
  }
  return indexes;
}

bool WaitFor(const std::atomic<bool>& flag) {
  for (int i = 0; i < 300 && !flag; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return flag;
}

TEST(PlaybackUnderrunRecovery, AStallOfTheDeviceThreadKeepsTheServersOneStream) {
  PrivatePulseAudio pulse;
  ASSERT_TRUE(pulse.Ready()) << ReadWholeFile(pulse.Folder() + "/daemon.log");
  ScratchFolder folder;
  PlatformSoundSubSystem library(folder.File("audio.log"));
  ASSERT_TRUE(library.Initialize());
  StallOnce stall;
  PaStream* stream = nullptr;
  {
    std::lock_guard<std::mutex> lock(SoundStreamLock());
    ASSERT_EQ(OpenCallStream(false, Pa_GetDefaultOutputDevice(), &PlaySilenceStallingOnce, &stall, &stream),
              paNoError);
    ASSERT_EQ(Pa_StartStream(stream), paNoError);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::vector<int> before = SinkInputs(pulse, folder.File("before.txt"));
  stall.due = true;
  ASSERT_TRUE(WaitFor(stall.done));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::vector<int> after = SinkInputs(pulse, folder.File("after.txt"));
  CloseStreamWatched(stream, "test", folder.File("audio.log"));
  library.Terminate();

  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(after, before);
  EXPECT_GT(stall.callsAfter, 10) << "the stream went on after the stall";
}

// Without a sound server the default device is no pulse plugin: nothing is
// set, and the library starts as before.
TEST(PlaybackUnderrunRecovery, OnlyThePulsePluginIsSet) {
  PointSoundAtMissingServer();
  ScratchFolder folder;
  PlatformSoundSubSystem library(folder.File("audio.log"));
  EXPECT_TRUE(library.Initialize());
  EXPECT_FALSE(KeepPlaybackStreamThroughUnderruns());
  library.Terminate();
}

}  // namespace
