#pragma once
// The playback device on PortAudio. The process has one playback stream.

#include <cstdint>

#include "media/audio/AudioRendererBase.h"
#include "media/audio/LockFreeSpscRing.h"

class CommonSoundRenderer : public AudioRendererBase {
 public:
  static constexpr uint32_t kRingSamples = 131072;
  static constexpr int kBlockSamples = 480;

  CommonSoundRenderer() = default;
  ~CommonSoundRenderer() override;

  bool Init(const std::string& logPath, int sampleRate, int bitsPerSample) override;
  bool Start(FetchCallback fetch, PlayedCallback played, void* userData) override;
  void Stop() override;
  void Feed(RenderFrameQueue& queue) override;

  // The driver's output callback: plays what the ring holds, silence for the
  // rest, and posts one wake-up byte unless the ring still holds a whole
  // block for the next callback. No lock, no allocation, no log line.
  static int OnOutput(void* output, unsigned long frames, void* device);

 protected:
  // Allocates the sample ring and the wake-up ring (once); Init's first step.
  void AllocateRings();

  LockFreeSpscRing ring_;
  int32_t bytesPerSample_ = 2;
  uint32_t ringCapacity_ = kRingSamples;
  int16_t feedBuffer_[kBlockSamples] = {};
};
