// The call's playback device against a private PulseAudio daemon, through an
// underrun that the test causes.

#include "media/audio/CallPlaybackDevice.h"

#include <gtest/gtest.h>
#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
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

// The default device, which sound files use, with the library's own choice
// of period.
PaError OpenDefaultDevice(StallOnce* stall, PaStream** stream) {
  PaStreamParameters parameters{};
  parameters.device = Pa_GetDefaultOutputDevice();
  parameters.channelCount = 1;
  parameters.sampleFormat = paInt16;
  parameters.suggestedLatency = Pa_GetDeviceInfo(parameters.device)->defaultLowOutputLatency;
  return Pa_OpenStream(stream, nullptr, &parameters, kStreamSampleRate, paFramesPerBufferUnspecified, paClipOff,
                       &PlaySilenceStallingOnce, stall);
}

PaError OpenCallPlayback(StallOnce* stall, PaStream** stream) {
  return OpenCallStream(false, Pa_GetDefaultOutputDevice(), &PlaySilenceStallingOnce, stall, stream);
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

// A loaded machine runs the device thread late, never not at all.
bool WaitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

// A stall of the device thread well past what the server holds: the call's
// stream stays the server's one stream and plays on, with its short buffer;
// the default device, which sound files use, is left as it was and replaces
// its stream.
TEST(CallPlaybackDevice, TheCallsStreamIsKeptThroughAnUnderrunAndTheDefaultDeviceIsLeftAsItWas) {
  const struct {
    const char* device;
    PaError (*open)(StallOnce*, PaStream**);
    bool kept;
  } cases[] = {
      {"the call's playback", &OpenCallPlayback, true},
      {"the default", &OpenDefaultDevice, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    PrivatePulseAudio pulse;
    ASSERT_TRUE(pulse.Ready()) << ReadWholeFile(pulse.Folder() + "/daemon.log");
    ScratchFolder folder;
    PlatformSoundSubSystem library(folder.File("audio.log"));
    ASSERT_TRUE(library.Initialize());
    StallOnce stall;
    PaStream* stream = nullptr;
    {
      std::lock_guard<std::mutex> lock(SoundStreamLock());
      ASSERT_EQ(c.open(&stall, &stream), paNoError);
      ASSERT_EQ(Pa_StartStream(stream), paNoError);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::vector<int> before = SinkInputs(pulse, folder.File("before.txt"));
    stall.due = true;
    ASSERT_TRUE(WaitUntil([&] { return stall.done.load(); }));
    // A replaced stream is in place before the device thread is called again.
    EXPECT_TRUE(WaitUntil([&] { return stall.callsAfter > 10; })) << "the stream went on after the stall";
    const std::vector<int> after = SinkInputs(pulse, folder.File("after.txt"));
    const double bufferMs = pulse.StreamBufferMs("sink-inputs", folder.File("buffer.txt"));
    CloseStreamWatched(stream, "test", folder.File("audio.log"));
    library.Terminate();

    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(after == before, c.kept) << "streams " << before[0] << " then " << (after.empty() ? -1 : after[0]);
    // Either way the stream holds no more after the stall than before it
    // (about 60 ms for the call's): the call's delay does not grow.
    EXPECT_GT(bufferMs, 0);
    EXPECT_LT(bufferMs, 100);
  }
}

// Without a sound server the default device is no pulse plugin: there is no
// call's device, and the call's stream opens the default device as before.
TEST(CallPlaybackDevice, WithoutASoundServerThereIsNone) {
  PointSoundAtMissingServer();
  ScratchFolder folder;
  PlatformSoundSubSystem library(folder.File("audio.log"));
  EXPECT_TRUE(library.Initialize());
  std::lock_guard<std::mutex> lock(SoundStreamLock());
  EXPECT_EQ(DefineCallPlaybackDevice(), nullptr);
  library.Terminate();
}

}  // namespace
