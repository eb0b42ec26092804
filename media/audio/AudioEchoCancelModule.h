#pragma once
// The echo canceller's switch and far-end intake. This build has no
// canceller behind it: captured audio passes unchanged, played blocks are
// freed at once, and the counters stay 0. The status is read and written from
// several threads and is an atomic.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "media/audio/PlayedFrame.h"

class AudioEchoCancelModule {
 public:
  static constexpr uint8_t kDisabled = 0;
  static constexpr uint8_t kActive = 1;

  // Status DISABLED, with its log line.
  bool Init(const std::string& logPath);
  // Sets the status; a change is logged.
  void Status(int on, const std::string& logPath);
  uint8_t CurrentStatus() const { return status_.load(); }
  // The number of samples written to `out`: none without a canceller.
  int Process(const int16_t* nearEnd, int count, int16_t* out);
  // Takes over a played block; without a canceller it is freed. -1 then.
  int QueueFarEnd(std::unique_ptr<PlayedFrame> frame);
  void Reset() {}
  void Release() {}
  uint32_t TripLevel() const { return 0; }
  uint32_t PlayLevel() const { return 0; }
  uint32_t CancelCount() const { return 0; }

 private:
  std::atomic<uint8_t> status_{kDisabled};
};
