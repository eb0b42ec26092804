// The sound devices against a real sound server: a private PulseAudio daemon
// with a null sink and source, or none at all.

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "media/audio/AudioRecorder.h"
#include "media/audio/AudioRenderer.h"
#include "media/audio/CommonRecordSound.h"
#include "media/audio/CommonSoundRenderer.h"
#include "media/audio/PlatformSoundSubSystem.h"
#include "testsupport/PrivatePulseAudio.h"
#include "testsupport/SoundRecording.h"
#include "testsupport/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

class SoundDevices : public ::testing::Test {
 protected:
  void StartServer() {
    pulse_ = std::make_unique<PrivatePulseAudio>();
    ASSERT_TRUE(pulse_->Ready()) << ReadWholeFile(pulse_->Folder() + "/daemon.log");
  }
  void StartLibrary() { ASSERT_TRUE(library_.Initialize()); }
  double ServerBufferMs(const std::string& kind) { return pulse_->StreamBufferMs(kind, folder_.File(kind + ".txt")); }
  void TearDown() override { library_.Terminate(); }

  ScratchFolder folder_;
  std::string log_ = folder_.File("audio.log");
  std::shared_ptr<LogPathHolder> logPath_ = std::make_shared<LogPathHolder>(log_);
  std::unique_ptr<PrivatePulseAudio> pulse_;
  PlatformSoundSubSystem library_{log_};
};

struct Capture {
  std::atomic<pid_t> thread{0};
  std::mutex lock;
  std::vector<int> chunkSizes;
  std::vector<Clock::time_point> times;
  std::vector<int16_t> samples;
};

void KeepCapture(const AudioChunk& /*chunk*/, int16_t* samples, int count, void* userData) {
  auto* capture = static_cast<Capture*>(userData);
  capture->thread = gettid();
  std::lock_guard<std::mutex> lock(capture->lock);
  capture->chunkSizes.push_back(count);
  capture->times.push_back(Clock::now());
  capture->samples.insert(capture->samples.end(), samples, samples + count);
}

TEST_F(SoundDevices, CaptureDeliversTheMicrophoneInChunksOf480AtItsLevel) {
  StartServer();
  ASSERT_EQ(pulse_->Run("pactl set-default-source nullsink.monitor"), 0);
  const std::string tone = folder_.File("tone.wav");
  ASSERT_EQ(pulse_->Run("sox -n -r 8000 -c 1 -b 16 " + tone + " synth 6 sine 1000 vol 0.5"), 0);
  BackgroundCommand player(*pulse_, "paplay " + tone, folder_.File("paplay.pid"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  StartLibrary();

  Capture capture;
  auto device = std::make_unique<CommonRecordSound>();
  device->Init(logPath_, 8000, 16);
  ASSERT_TRUE(device->StartRecord(&KeepCapture, &capture));
  EXPECT_TRUE(device->StartRecord(&KeepCapture, &capture));
  const Clock::time_point start = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const uint32_t callbacksBefore = device->DriverCalls();
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  const uint32_t callbacks = device->DriverCalls() - callbacksBefore;
  // One period a chunk, and the server holds less than one.
  EXPECT_LT(ServerBufferMs("source-outputs"), 40);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  device->Stop();
  CloseSoundDevice(device, "test");

  const std::string text = ReadWholeFile(log_);
  EXPECT_EQ(CountOccurrences(text, "CommonRecordSound::StartRecord - Now recording - ringBufSizeSamples = 131072 \n"), 1u);
  std::lock_guard<std::mutex> lock(capture.lock);
  for (int size : capture.chunkSizes) ASSERT_EQ(size, 480);
  // Rate over the three seconds after the stream settled.
  size_t inWindow = 0;
  for (const Clock::time_point& time : capture.times) {
    inWindow += time >= start + std::chrono::milliseconds(500) && time < start + std::chrono::milliseconds(3500);
  }
  EXPECT_NEAR(inWindow / 3.0, 8000.0 / 480, 8000.0 / 480 * 0.15);
  EXPECT_NEAR(callbacks / 3.0, 8000.0 / 480, 8000.0 / 480 * 0.15);
  // The tone's level: sine of half scale.
  ASSERT_GT(capture.samples.size(), 16000u);
  const double expected = 20 * std::log10(0.5 * 32767 / std::sqrt(2.0));
  EXPECT_NEAR(RmsDb(capture.samples.data() + 4000, 8000), expected, 1.0);
}

struct Playback {
  std::atomic<pid_t> thread{0};
  int phase = 0;
  bool first = true;
  std::vector<std::unique_ptr<PlayedFrame>> played;
  std::atomic<bool> slowNext{false};
  std::atomic<bool> inside{false};
  std::atomic<bool> left{false};
};

constexpr double kToneAmplitude = 16000;

void FetchTone(void* userData, RenderFrameQueue& frames) {
  auto* playback = static_cast<Playback*>(userData);
  playback->thread = gettid();
  if (playback->slowNext.exchange(false)) {
    playback->inside = true;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    playback->left = true;
  }
  // A cushion of four blocks first, then one block a pass.
  const int count = playback->first ? 8 : 2;
  playback->first = false;
  for (int f = 0; f < count; ++f) {
    auto* frame = static_cast<int16_t*>(std::malloc(240 * sizeof(int16_t)));
    for (int i = 0; i < 240; ++i, ++playback->phase) {
      frame[i] = static_cast<int16_t>(kToneAmplitude * std::sin(2 * M_PI * 1000 * playback->phase / 8000.0));
    }
    frames.push_back(frame);
  }
}

void KeepPlayedFrame(void* userData, std::unique_ptr<PlayedFrame> frame) {
  static_cast<Playback*>(userData)->played.push_back(std::move(frame));
}

TEST_F(SoundDevices, PlaybackReachesTheSpeakerWithoutGaps) {
  StartServer();
  StartLibrary();
  const std::string recorded = folder_.File("out.raw");
  BackgroundCommand recorder(*pulse_,
                             "parec --device=nullsink.monitor --rate=8000 --channels=1 --format=s16le "
                             "--latency-msec=20 > " + recorded,
                             folder_.File("parec.pid"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Playback playback;
  auto device = std::make_unique<CommonSoundRenderer>();
  device->Init(logPath_, 8000, 16);
  ASSERT_TRUE(device->Start(&FetchTone, &KeepPlayedFrame, &playback));
  const Clock::time_point started = Clock::now();
  EXPECT_TRUE(device->Start(&FetchTone, &KeepPlayedFrame, &playback));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // 160-frame periods: about 60 ms in the server, not the 120-180 ms of
  // 480-frame ones.
  EXPECT_LT(ServerBufferMs("sink-inputs"), 100);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  RendererStats stats;
  device->GetStats(stats);
  // The rates are over the time that passed: on a loaded machine the listing
  // and the pauses take longer than they ask.
  const double playedSeconds = std::chrono::duration<double>(Clock::now() - started).count();
  device->Stop();
  CloseSoundDevice(device, "test");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  // Three callbacks play one block, and a pass (one 60 ms packet of each
  // sender) comes once a block, not once a callback.
  EXPECT_NEAR(stats.driver_calls / playedSeconds, 8000.0 / 160, 8000.0 / 160 * 0.15);
  EXPECT_NEAR(stats.task_passes / playedSeconds, 8000.0 / 480, 8000.0 / 480 * 0.15);
  ASSERT_GT(playback.played.size(), 10u);
  for (size_t i = 0; i < playback.played.size(); ++i) {
    ASSERT_EQ(playback.played[i]->sampleCount, 480);
    ASSERT_EQ(playback.played[i]->sequence, 2 * (i + 1));
  }
  const std::vector<int16_t> samples = ReadRawSamples(recorded);
  size_t onset = 0;
  while (onset < samples.size() && std::abs(samples[onset]) < 1000) ++onset;
  ASSERT_LT(onset + 17920, samples.size()) << "the tone was not heard for two seconds";
  const double expected = 20 * std::log10(kToneAmplitude / std::sqrt(2.0));
  // Every 30 ms of the two seconds after the stream's start-up (its first
  // 240 ms, where the sound server may still be filling its buffers on a
  // loaded machine) carries the tone at its level. 1 dB is about the least
  // change of loudness a listener notices; a silent gap of 7 ms or more in a
  // window lowers it by more, so a dropout that sounds as a click or a stutter
  // fails here, while the load of a shared machine (which only delays the
  // threads within the cushion of four blocks) does not.
  for (size_t at = onset + 1920; at + 240 <= onset + 17920; at += 240) {
    ASSERT_NEAR(RmsDb(samples.data() + at, 240), expected, 1.0) << "at sample " << at - onset;
  }
}

TEST_F(SoundDevices, WithoutADeviceNeitherDirectionStarts) {
  PointSoundAtMissingServer();
  StartLibrary();
  AudioRecorder recorder;
  AudioRenderer renderer;
  recorder.Init(logPath_, 8000, 16);
  renderer.Init(logPath_, 8000);
  Capture capture;
  Playback playback;
  EXPECT_FALSE(recorder.Start(&KeepCapture, &capture));
  EXPECT_FALSE(renderer.Start(&FetchTone, &KeepPlayedFrame, &playback));
  EXPECT_EQ(recorder.GetError(), "Audio Capture Error");
  EXPECT_EQ(renderer.GetError(), "Audio Renderer Error");
  const std::string text = ReadWholeFile(log_);
  EXPECT_NE(text.find("Error: No default input device.\n"), std::string::npos);
  EXPECT_NE(text.find("Error: No default output device.\n"), std::string::npos);
  recorder.Close();
  renderer.Close();
  EXPECT_EQ(recorder.GetError(), "");
}

struct SlowCapture {
  std::atomic<bool> inside{false};
  std::atomic<bool> left{false};
};

void SleepInFirstChunk(const AudioChunk& /*chunk*/, int16_t* /*samples*/, int /*count*/, void* userData) {
  auto* slow = static_cast<SlowCapture*>(userData);
  if (slow->inside.exchange(true)) return;
  std::this_thread::sleep_for(std::chrono::seconds(1));
  slow->left = true;
}

bool WaitFor(const std::atomic<bool>& flag) {
  for (int i = 0; i < 300 && !flag; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return flag;
}

// The device goes only after its threads have left: a thread still inside a
// chunk would otherwise read freed memory (AddressSanitizer watches).
TEST_F(SoundDevices, CloseWaitsForACaptureThreadInsideAChunk) {
  StartServer();
  StartLibrary();
  SlowCapture slow;
  AudioRecorder recorder;
  recorder.Init(logPath_, 8000, 16);
  ASSERT_TRUE(recorder.Start(&SleepInFirstChunk, &slow));
  ASSERT_TRUE(WaitFor(slow.inside));
  recorder.Close();
  EXPECT_TRUE(slow.left);
}

TEST_F(SoundDevices, CloseWaitsForARendererThreadInsideAFetch) {
  StartServer();
  StartLibrary();
  Playback playback;
  AudioRenderer renderer;
  renderer.Init(logPath_, 8000);
  ASSERT_TRUE(renderer.Start(&FetchTone, &KeepPlayedFrame, &playback));
  playback.slowNext = true;
  ASSERT_TRUE(WaitFor(playback.inside));
  renderer.Close();
  EXPECT_TRUE(playback.left);
}

std::set<pid_t> ThreadsOfThisProcess() {
  std::set<pid_t> threads;
  DIR* tasks = opendir("/proc/self/task");
  for (dirent* entry = tasks != nullptr ? readdir(tasks) : nullptr; entry != nullptr; entry = readdir(tasks)) {
    if (entry->d_name[0] != '.') threads.insert(static_cast<pid_t>(std::stol(entry->d_name)));
  }
  if (tasks != nullptr) closedir(tasks);
  return threads;
}

// How often the thread has gone to sleep and been woken since it started.
long VoluntarySwitches(pid_t thread) {
  std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
  const std::string field = "voluntary_ctxt_switches:";
  for (std::string line; std::getline(status, line);) {
    if (line.compare(0, field.size(), field) == 0) return std::stol(line.substr(field.size()));
  }
  return -1;
}

// A device thread wakes when its work is there, not on a short period to
// look for it: the capture thread once a chunk, the renderer once a block
// and the player manager once a 60 ms token.
TEST_F(SoundDevices, DeviceThreadsWakeOnlyForTheirWork) {
  StartServer();
  StartLibrary();
  const std::set<pid_t> before = ThreadsOfThisProcess();
  AudioRenderer renderer;
  renderer.Init(logPath_, 8000);
  AudioRecorder recorder;
  recorder.Init(logPath_, 8000, 16);
  Capture capture;
  Playback playback;
  ASSERT_TRUE(renderer.Start(&FetchTone, &KeepPlayedFrame, &playback));
  ASSERT_TRUE(recorder.Start(&KeepCapture, &capture));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_NE(capture.thread.load(), 0);
  ASSERT_NE(playback.thread.load(), 0);
  std::map<std::string, pid_t> threads{{"capture", capture.thread}, {"renderer", playback.thread}};
  for (pid_t thread : ThreadsOfThisProcess()) {
    if (before.count(thread) == 0 && thread != capture.thread && thread != playback.thread &&
        VoluntarySwitches(thread) >= 0) {
      threads.emplace("player manager", thread);  // the one other device thread
    }
  }
  std::map<std::string, long> first;
  for (const auto& [name, thread] : threads) first[name] = VoluntarySwitches(thread);
  constexpr double kSeconds = 2;
  std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
  std::map<std::string, double> perSecond;
  for (const auto& [name, thread] : threads) perSecond[name] = (VoluntarySwitches(thread) - first[name]) / kSeconds;
  recorder.Close();
  renderer.Close();

  for (const auto& [name, rate] : perSecond) std::printf("%s thread: %.1f wakes a second\n", name.c_str(), rate);
  constexpr double kBlocksPerSecond = 8000.0 / 480;
  EXPECT_LE(perSecond["capture"], kBlocksPerSecond * 1.3);
  EXPECT_LE(perSecond["renderer"], kBlocksPerSecond * 1.3);
  EXPECT_LE(perSecond["player manager"], kBlocksPerSecond * 1.3);
}

}  // namespace
