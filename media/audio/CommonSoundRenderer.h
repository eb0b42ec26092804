#pragma once
// The playback device on PortAudio. The process has one playback stream.

#include <cstdint>

#include "media/audio/AudioRendererBase.h"
#include "media/audio/LockFreeSpscRing.h"
#include "media/audio/SoundStreams.h"

class CommonSoundRenderer : public AudioRendererBase {
 public:
  static constexpr uint32_t kRingSamples = 131072;
  static constexpr int kBlockSamples = 480;
  // The ring asks for the next block once it holds less than two callbacks:
  // one pass a block, so one 60 ms packet a pass as ever, and a pass still
  // has a whole callback period to land in time.
  static constexpr size_t kRefillBelowSamples = 2 * kPlaybackPeriodFrames;

  CommonSoundRenderer() = default;
  ~CommonSoundRenderer() override;

  bool Init(std::shared_ptr<const LogPathHolder> logPath, int sampleRate, int bitsPerSample) override;
  bool Start(FetchCallback fetch, PlayedCallback played, void* userData) override;
  void Stop() override;
  void Feed(RenderFrameQueue& queue) override;

  // The driver's output callback: plays what the ring holds, silence for the
  // rest, and asks for one pass once the ring runs low (kRefillBelowSamples).
  // No lock, no allocation, no log line.
  static int OnOutput(void* output, unsigned long frames, void* device);

 protected:
  // Allocates the sample ring and the wake-up ring (once); Init's first step.
  void AllocateRings();

  LockFreeSpscRing ring_;
  int32_t bytesPerSample_ = 2;
  uint32_t ringCapacity_ = kRingSamples;
  int16_t feedBuffer_[kBlockSamples] = {};
};
