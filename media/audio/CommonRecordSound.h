#pragma once
// The capture device on PortAudio. The process has one capture stream.

#include <atomic>
#include <cstdint>

#include "media/audio/AudioRecordBase.h"
#include "media/audio/LockFreeSpscRing.h"

class CommonRecordSound : public AudioRecordBase {
 public:
  static constexpr uint32_t kRingSamples = 131072;
  static constexpr int kChunkSamples = 480;

  CommonRecordSound() = default;
  ~CommonRecordSound() override;

  bool Init(std::shared_ptr<const LogPathHolder> logPath, int sampleRate, int bitsPerSample) override;
  bool StartRecord(CaptureCallback callback, void* userData) override;
  void Stop() override;
  void DrainRing() override;

  // The driver's input callback: as many of the `frames` samples as the ring
  // has room for go in, the rest is dropped; a missing buffer writes nothing.
  // Once a whole chunk is there (every third callback of a 160-frame host
  // period) it wakes the capture thread. No lock, no allocation, no log line.
  static int OnInput(const void* input, unsigned long frames, void* device);

  bool IsRecording() const { return recording_.load(); }

 protected:
  // Allocates the ring (once); Init's first step.
  void AllocateRing();

  std::atomic<bool> recording_{false};
  LockFreeSpscRing ring_;
  int32_t bytesPerSample_ = 2;
  uint32_t ringCapacity_ = kRingSamples;
  int16_t chunk_[kChunkSamples] = {};
};
