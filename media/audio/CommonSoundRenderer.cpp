#include "media/audio/CommonSoundRenderer.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/base/Log.h"
#include "common/base/ThreadName.h"
#include "media/audio/SoundStreams.h"

namespace {

// The one playback stream of the process; changed only under SoundStreamLock.
PaStream* gPlaybackStream = nullptr;

constexpr uint32_t kWakeUpRecords = 100;

int OutputTrampoline(const void* /*input*/, void* output, unsigned long frames,
                     const PaStreamCallbackTimeInfo* /*time*/, PaStreamCallbackFlags /*flags*/, void* device) {
  NameThisThreadOnce("snd-play");
  return CommonSoundRenderer::OnOutput(output, frames, device);
}

}  // namespace

CommonSoundRenderer::~CommonSoundRenderer() { Stop(); }

void CommonSoundRenderer::AllocateRings() {
  ring_.Init(kRingSamples, sizeof(int16_t), "CommonSoundRenderer");
  wakeUpRing_.Init(kWakeUpRecords, 1);
}

bool CommonSoundRenderer::Init(std::shared_ptr<const LogPathHolder> logPath, int /*sampleRate*/, int bitsPerSample) {
  logPath_ = std::move(logPath);
  bytesPerSample_ = bitsPerSample / 8;
  // The wake-up ring exists before the threads that read it.
  AllocateRings();
  StartManagerThread();
  return true;
}

bool CommonSoundRenderer::Start(FetchCallback fetch, PlayedCallback played, void* userData) {
  if (started_.load()) return true;
  for (auto* counter : {&stats_.read, &stats_.write, &stats_.driver_void, &stats_.worker_void, &stats_.task_passes,
                        &stats_.driver_calls}) {
    counter->store(0);
  }
  userData_.store(userData);
  played_.store(played);
  fetch_.store(fetch);
  RequestPass();  // one pass at the start; no stream asks yet
  ring_.Flush();
  const std::string logPath = LogPath();
  {
    std::lock_guard<std::mutex> lock(SoundStreamLock());
    const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    if (device == paNoDevice) {
      LogToFile("a+", logPath, "Error: No default output device.\n");
    } else {
      PaError error = OpenCallStream(false, device, &OutputTrampoline, this, &gPlaybackStream);
      // The stream is started (and may call back) only once the flag is set.
      if (error == paNoError) {
        started_.store(true);
        error = Pa_StartStream(gPlaybackStream);
      }
      if (error == paNoError) {
        LogToFile("a+", logPath, "CommonSoundRenderer::Start - Now starting - ringBufSizeSamples = %d ",
                  static_cast<int>(ringCapacity_));
      } else {
        started_.store(false);
        errorText_ = std::string("Audio Renderer Error : ") + Pa_GetErrorText(error);
        LogSoundLibraryError(logPath, error, errorText_ + " \n");
      }
    }
  }
  if (!started_.load()) Stop();
  return started_.load();
}

void CommonSoundRenderer::Stop() {
  usleep(200000);
  bool hadStream = false;
  {
    std::lock_guard<std::mutex> lock(SoundStreamLock());
    hadStream = gPlaybackStream != nullptr;
  }
  CloseStreamWatched(gPlaybackStream, "Sound.Renderer.Stop.WatchDog", LogPath());
  if (hadStream) wakeUpRing_.Flush();  // the driver no longer posts
  started_.store(false);
  usleep(30000);
}

void CommonSoundRenderer::Feed(RenderFrameQueue& queue) {
  while (started_.load() && queue.size() >= 2 && ring_.WriteAvailable() >= static_cast<size_t>(kBlockSamples)) {
    for (int half = 0; half < 2; ++half) {
      int16_t* target = feedBuffer_ + half * kFrameSamples;
      if (queue.empty()) {
        std::memset(target, 0, kFrameSamples * sizeof(int16_t));
        stats_.worker_void.fetch_add(1);
        continue;
      }
      std::memcpy(target, queue.front(), kFrameSamples * sizeof(int16_t));
      std::free(queue.front());
      queue.pop_front();
      stats_.read.fetch_add(1);
    }
    const PlayedCallback played = played_.load();
    std::unique_ptr<PlayedFrame> copy(new (std::nothrow) PlayedFrame());
    if (copy) copy->samples.reset(new (std::nothrow) int16_t[kBlockSamples]);
    if (copy && copy->samples && played != nullptr) {
      std::memcpy(copy->samples.get(), feedBuffer_, sizeof feedBuffer_);
      copy->state = 1;
      copy->sampleCount = kBlockSamples;
      copy->sequence = stats_.read.load();
      played(userData_.load(), std::move(copy));
    }
    ring_.Write(feedBuffer_, kBlockSamples);
  }
}

int CommonSoundRenderer::OnOutput(void* output, unsigned long frames, void* argument) {
  if (output == nullptr) return paContinue;
  auto* device = static_cast<CommonSoundRenderer*>(argument);
  auto* samples = static_cast<int16_t*>(output);
  size_t played = 0;
  if (device->started_.load()) {
    played = device->ring_.Read(samples, frames);
    if (played == 0) device->stats_.driver_void.fetch_add(1, std::memory_order_relaxed);
  }
  std::fill(samples + played, samples + frames, int16_t{0});
  // A pass refills the ring before it runs dry. While more waits (the
  // driver's priming callbacks each asked for a pass, or a late pass doubled
  // up), one more pass would only make every later sample wait a block
  // longer; asking for none lets the ring drain back.
  if (device->ring_.ReadAvailable() < kRefillBelowSamples) device->RequestPass();
  device->stats_.driver_calls.fetch_add(1, std::memory_order_relaxed);
  return paContinue;
}
