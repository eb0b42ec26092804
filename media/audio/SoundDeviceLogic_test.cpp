// The devices' own logic without a sound server: chunking of the capture
// ring, the input callback, the renderer's overflow rule, its feed and the
// pace of its passes under the output callback.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "media/audio/CommonRecordSound.h"
#include "media/audio/CommonSoundRenderer.h"
#include "testsupport/TestSupport.h"

namespace {

// A capture device without its thread or stream, recording as if started.
class CaptureProbe : public CommonRecordSound {
 public:
  explicit CaptureProbe(CaptureCallback callback, void* userData) {
    AllocateRing();
    callback_ = callback;
    userData_ = userData;
    recording_.store(true);
  }
  ~CaptureProbe() override { recording_.store(false); }
  LockFreeSpscRing& Ring() { return ring_; }
  DriverWakeSignal& ChunkReady() { return chunkReady_; }
};

struct Chunks {
  std::vector<int> sizes;
  std::vector<int16_t> firstSamples;
};

void CollectChunk(const AudioChunk& chunk, int16_t* samples, int count, void* userData) {
  auto* chunks = static_cast<Chunks*>(userData);
  EXPECT_EQ(chunk.samples, samples);
  EXPECT_EQ(chunk.length, count * 2);
  EXPECT_EQ(chunk.size, count * 2);
  chunks->sizes.push_back(count);
  chunks->firstSamples.push_back(samples[0]);
}

TEST(CaptureDevice, DrainDeliversOnlyWholeChunks) {
  struct Case {
    size_t inRing;
    size_t chunks;
    size_t left;
  };
  for (const Case& c : {Case{479, 0, 479}, Case{480, 1, 0}, Case{960, 2, 0}, Case{1000, 2, 40}}) {
    SCOPED_TRACE(c.inRing);
    Chunks chunks;
    CaptureProbe device(&CollectChunk, &chunks);
    std::vector<int16_t> samples(c.inRing);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i);
    ASSERT_TRUE(device.Ring().Write(samples.data(), samples.size()));
    device.DrainRing();
    EXPECT_EQ(chunks.sizes, std::vector<int>(c.chunks, 480));
    if (c.chunks == 2) {
      EXPECT_EQ(chunks.firstSamples, (std::vector<int16_t>{0, 480}));
    }
    EXPECT_EQ(device.Ring().ReadAvailable(), c.left);
    EXPECT_EQ(device.TaskCounter(), 2 * c.chunks);
  }
}

// The driver calls back with a third of a chunk. The capture thread is woken
// only once a whole chunk waits, whatever the callbacks' sizes, and the
// chunks keep the samples' order across the callbacks' boundaries.
TEST(CaptureDevice, CallbacksAreGatheredIntoChunksAndOnlyAWholeChunkWakesTheThread) {
  struct Step {
    unsigned long frames;
    bool wakes;
    size_t chunksDelivered;
  };
  const Step steps[] = {
      {160, false, 0}, {160, false, 0}, {160, true, 1},                   // three periods, one chunk
      {160, false, 1}, {160, false, 1}, {100, false, 1}, {160, true, 2},  // a short one: the chunk ends inside the next
  };
  Chunks chunks;
  CaptureProbe device(&CollectChunk, &chunks);
  int16_t nextSample = 0;
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    std::vector<int16_t> input(steps[i].frames);
    for (int16_t& sample : input) sample = nextSample++;
    CommonRecordSound::OnInput(input.data(), steps[i].frames, &device);
    ASSERT_EQ(device.ChunkReady().TryTake(), steps[i].wakes);
    if (steps[i].wakes) device.DrainRing();
    ASSERT_EQ(chunks.sizes.size(), steps[i].chunksDelivered);
  }
  EXPECT_EQ(chunks.firstSamples, (std::vector<int16_t>{0, 480}));
  // The 100 samples beyond the second chunk wait for the third.
  ASSERT_EQ(device.Ring().ReadAvailable(), 100u);
  int16_t waiting = 0;
  device.Ring().Read(&waiting, 1);
  EXPECT_EQ(waiting, 960);
}

TEST(CaptureDevice, InputCallbackKeepsWhatFitsAndCountsEveryCall) {
  Chunks chunks;
  CaptureProbe device(&CollectChunk, &chunks);
  std::vector<int16_t> fill(CommonRecordSound::kRingSamples - 100);
  ASSERT_TRUE(device.Ring().Write(fill.data(), fill.size()));
  std::vector<int16_t> input(480, 7);
  CommonRecordSound::OnInput(input.data(), 480, &device);
  EXPECT_EQ(device.Ring().ReadAvailable(), size_t{CommonRecordSound::kRingSamples});
  CommonRecordSound::OnInput(nullptr, 480, &device);  // no buffer: nothing written
  EXPECT_EQ(device.DriverCalls(), 2u);
}

// A playback device without its threads or stream.
class RendererProbe : public CommonSoundRenderer {
 public:
  RendererProbe(const std::string& logPath, FetchCallback fetch, PlayedCallback played, void* userData) {
    logPath_ = std::make_shared<LogPathHolder>(logPath);
    AllocateRings();
    fetch_.store(fetch);
    played_.store(played);
    userData_.store(userData);
  }
  void SetStarted(bool started) { started_.store(started); }
  using AudioRendererBase::RunPass;
  RenderFrameQueue& Queue() { return frameQueue_; }
  LockFreeSpscRing& Ring() { return ring_; }
  // The wake-up bytes waiting; the renderer thread was woken for them.
  size_t WakeUps() {
    const bool woken = workArrived_.TryTake();
    size_t count = 0;
    while (wakeUpRing_.TakeWakeUp()) ++count;
    EXPECT_EQ(woken, count > 0);
    return count;
  }
};

int16_t* NewFrame(int16_t value) {
  auto* frame = static_cast<int16_t*>(std::malloc(240 * sizeof(int16_t)));
  for (int i = 0; i < 240; ++i) frame[i] = value;
  return frame;
}

struct FetchState {
  int framesToGive = 0;
  int16_t nextValue = 1;
  std::vector<std::unique_ptr<PlayedFrame>> played;
};

void FetchFrames(void* userData, RenderFrameQueue& frames) {
  auto* state = static_cast<FetchState*>(userData);
  for (int i = 0; i < state->framesToGive; ++i) frames.push_back(NewFrame(state->nextValue++));
}

void KeepPlayed(void* userData, std::unique_ptr<PlayedFrame> frame) {
  static_cast<FetchState*>(userData)->played.push_back(std::move(frame));
}

TEST(PlaybackDevice, OverflowRuleOfOnePass) {
  struct Case {
    const char* what;
    bool started;
    int fetched;
    size_t queuedAfterRule;  // before the feed takes any
    bool overflowLine;
  };
  const Case cases[] = {
      {"15 kept", true, 15, 15, false},
      {"16: the newest 5", true, 16, 5, true},
      {"not started: all freed", false, 15, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    FetchState state;
    state.framesToGive = c.fetched;
    RendererProbe device(folder.File("log"), &FetchFrames, &KeepPlayed, &state);
    device.SetStarted(c.started);
    // A full ring: the feed moves nothing, so the queue shows the rule alone.
    std::vector<int16_t> fill(CommonSoundRenderer::kRingSamples);
    ASSERT_TRUE(device.Ring().Write(fill.data(), fill.size()));
    device.RunPass();
    EXPECT_EQ(device.Queue().size(), c.queuedAfterRule);
    if (c.queuedAfterRule == 5) {
      EXPECT_EQ(device.Queue().front()[0], 12);  // frames 12 to 16 stay
    }
    EXPECT_EQ(ReadWholeFile(folder.File("log")).find("OVERFLOW---FULL") != std::string::npos, c.overflowLine);
    RendererStats stats;
    device.GetStats(stats);
    EXPECT_EQ(stats.write, static_cast<uint32_t>(c.fetched));
    EXPECT_EQ(stats.task_passes, 1u);
  }
}

TEST(PlaybackDevice, FeedPlaysOnlyWholePairs) {
  ScratchFolder folder;
  FetchState state;
  RendererProbe device(folder.File("log"), nullptr, &KeepPlayed, &state);
  device.SetStarted(true);
  // One frame: no block.
  device.Queue().push_back(NewFrame(1));
  device.Feed(device.Queue());
  EXPECT_EQ(device.Ring().ReadAvailable(), 0u);
  EXPECT_TRUE(state.played.empty());
  // Three frames and room for one block: 1 and 2 play, 3 stays.
  std::vector<int16_t> fill(CommonSoundRenderer::kRingSamples - 700);
  ASSERT_TRUE(device.Ring().Write(fill.data(), fill.size()));
  device.Queue().push_back(NewFrame(2));
  device.Queue().push_back(NewFrame(3));
  device.Feed(device.Queue());
  ASSERT_EQ(device.Queue().size(), 1u);
  EXPECT_EQ(device.Queue().front()[0], 3);
  ASSERT_EQ(state.played.size(), 1u);
  const PlayedFrame& played = *state.played[0];
  EXPECT_EQ(played.state, 1);
  EXPECT_EQ(played.sampleCount, 480);
  EXPECT_EQ(played.sequence, 2u);
  EXPECT_EQ(played.samples[0], 1);
  EXPECT_EQ(played.samples[479], 2);
  EXPECT_EQ(device.Ring().ReadAvailable(), CommonSoundRenderer::kRingSamples - 700 + 480);
}

TEST(PlaybackDevice, OutputCallbackPlaysSilenceFromAnEmptyRingAndStillWakesTheRenderer) {
  ScratchFolder folder;
  FetchState state;
  RendererProbe device(folder.File("log"), nullptr, nullptr, &state);
  device.SetStarted(true);
  std::vector<int16_t> output(160, 99);
  CommonSoundRenderer::OnOutput(output.data(), 160, &device);
  EXPECT_EQ(output, std::vector<int16_t>(160, 0));
  // A partly filled ring: its samples, then silence.
  const int16_t samples[100] = {5};
  device.Ring().Write(samples, 100);
  std::fill(output.begin(), output.end(), 99);
  CommonSoundRenderer::OnOutput(output.data(), 160, &device);
  EXPECT_EQ(output[0], 5);
  EXPECT_EQ(output[100], 0);
  RendererStats stats;
  device.GetStats(stats);
  EXPECT_EQ(stats.driver_void, 1u);
  EXPECT_EQ(stats.driver_calls, 2u);
  EXPECT_EQ(device.WakeUps(), 2u);
}

// Each pass takes one 60 ms packet of every sender, so passes must come once
// a block, not once a 160-frame callback: three times as many would drain
// the jitter cushions. The driver also primes its buffer with several
// callbacks at once, each finding the ring empty and asking for a pass; the
// blocks those passes write must not stay ahead of the driver for the rest
// of the call.
TEST(PlaybackDevice, OnePassEveryThreeCallbacksAndTheRingDrainsBackAfterPriming) {
  ScratchFolder folder;
  FetchState state;
  state.framesToGive = 2;
  RendererProbe device(folder.File("log"), &FetchFrames, &KeepPlayed, &state);
  device.SetStarted(true);
  std::vector<int16_t> output(160);
  std::vector<int16_t> played;
  auto play = [&] {
    CommonSoundRenderer::OnOutput(output.data(), 160, &device);
    played.insert(played.end(), output.begin(), output.end());
  };
  auto runRequestedPasses = [&device] {
    for (size_t passes = device.WakeUps(); passes > 0; --passes) device.RunPass();
  };
  auto callBack = [&] {
    play();
    runRequestedPasses();
  };
  for (int priming = 0; priming < 3; ++priming) play();
  runRequestedPasses();
  EXPECT_EQ(device.Ring().ReadAvailable(), 3u * 480);
  std::vector<size_t> levelAtCallback;
  for (int callback = 0; callback < 12; ++callback) {
    levelAtCallback.push_back(device.Ring().ReadAvailable());
    callBack();
  }
  EXPECT_EQ(levelAtCallback, (std::vector<size_t>{1440, 1280, 1120, 960, 800, 640, 480, 320, 640, 480, 320, 640}));
  RendererStats before;
  device.GetStats(before);
  for (int callback = 0; callback < 30; ++callback) callBack();
  RendererStats after;
  device.GetStats(after);
  EXPECT_EQ(after.task_passes - before.task_passes, 10u);
  EXPECT_EQ(after.driver_void, before.driver_void);  // no callback found the ring dry
  // Nothing was lost on the way: after the priming silence, the frames
  // played whole and in the order they were made.
  const size_t primingSilence = 3 * 160;
  for (size_t at = primingSilence; at < played.size(); at += 240) {
    ASSERT_EQ(played[at], static_cast<int16_t>(1 + (at - primingSilence) / 240)) << "at sample " << at;
  }
}

// The renderer thread has no period of its own: a pass for each block the
// driver asks for, and sleep in between, whether a stream runs or not.
TEST(PlaybackDevice, TheRendererThreadRunsOnlyThePassesTheDriverAsksFor) {
  ScratchFolder folder;
  FetchState state;
  RendererProbe device(folder.File("log"), &FetchFrames, &KeepPlayed, &state);
  const auto passes = [&device] {
    RendererStats stats;
    device.GetStats(stats);
    return stats.task_passes;
  };
  device.Threads().Starting();
  std::thread renderer(&AudioRendererBase::VoiceRendererThreadTask, &device);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(passes(), 0u);

  device.SetStarted(true);
  std::vector<int16_t> output(160);
  CommonSoundRenderer::OnOutput(output.data(), 160, &device);  // an empty ring asks for a pass
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (passes() < 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(passes(), 1u);

  device.EndThreads();
  renderer.join();
  EXPECT_EQ(device.Threads().Running(), 0);
  EXPECT_EQ(passes(), 1u);
}

}  // namespace
