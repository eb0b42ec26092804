#pragma once
// The echo canceller's switch and far-end intake. The stream manager owns
// one module: the renderer thread hands it every played block, the capture
// thread runs each captured chunk through it, and the controller switches it
// on and off from the user's options. While DISABLED (and without a
// canceller) captured audio passes unchanged and played blocks are freed at
// once. The status is read and written from several threads and is an
// atomic; the canceller lives from Init to Release, which run while no
// device thread uses the module.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "media/audio/AECanceller.h"
#include "media/audio/PlayedFrame.h"

class AudioEchoCancelModule {
 public:
  static constexpr uint8_t kDisabled = 0;
  static constexpr uint8_t kActive = 1;

  // A new canceller and status DISABLED, with their log lines; false when
  // the canceller cannot be allocated.
  bool Init(const std::string& logPath);
  // Sets the status; a change is logged.
  void Status(int on, const std::string& logPath);
  uint8_t CurrentStatus() const { return status_.load(); }
  // While ACTIVE, writes the echo-cancelled `nearEnd` into `out`, which
  // holds the same captured samples, and returns 1. Otherwise 0 and `out`
  // is left alone.
  int Process(const int16_t* nearEnd, int count, int16_t* out);
  // Takes over a played block: queued while ACTIVE (1), freed while
  // DISABLED (0) or without a canceller (-1).
  int QueueFarEnd(std::unique_ptr<PlayedFrame> frame);
  // Zeroes the canceller's counters; the Speex states keep what they learnt.
  void Reset();
  void Release();
  uint32_t TripLevel() const;
  uint32_t PlayLevel() const;
  uint32_t CancelCount() const;

 private:
  std::unique_ptr<AECanceller> canceller_;
  std::atomic<uint8_t> status_{kDisabled};
};
