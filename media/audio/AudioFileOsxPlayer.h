#pragma once
// The sound-file player (ring tone, barge-in prompts). This build plays nothing.
#include <string>

class AudioFileOsxPlayer {
 public:
  virtual ~AudioFileOsxPlayer() = default;
  // Plays the file, stopping any sound that plays.
  void Play(const std::string& /*path*/, const std::string& /*logPath*/) {}
  void Stop() {}
};
