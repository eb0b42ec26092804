#pragma once
// The audio engine: capture, echo cancellation, coding and playback. This
// build has no sound path yet: the engine exists, logs that it has no voice
// threads, and sends and plays nothing.

#include <string>

class AudioInOutStreamManager {
 public:
  virtual ~AudioInOutStreamManager() = default;
  // Initialises the sound library, the echo canceller and the voice threads.
  void InitAlloc(const std::string& logPath);
  void SetLogPath(const std::string& logPath) { logPath_ = logPath; }

 private:
  std::string logPath_;
};
