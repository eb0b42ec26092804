#pragma once
// The audio engine: capture, echo cancellation, coding and playback. This
// build has no sound path yet: the engine exists, logs that it has no voice
// threads, and sends and plays nothing.

#include <string>

// The gain factor of a volume in percent: 0 gives 0.01, 100 gives 2.0.
float VolumePercentToGain(int percent);

class AudioInOutStreamManager {
 public:
  virtual ~AudioInOutStreamManager() = default;
  // Initialises the sound library, the echo canceller and the voice threads.
  void InitAlloc(const std::string& logPath);
  void SetLogPath(const std::string& logPath) { logPath_ = logPath; }
  void SetMicGain(float /*gain*/) {}
  // Releases the devices, the codec, the echo canceller and the sound library.
  void Close() {}

 private:
  std::string logPath_;
};
