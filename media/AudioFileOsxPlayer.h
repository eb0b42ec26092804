#pragma once
// The sound-file player (ring tone, barge-in prompts). This build plays nothing.
class AudioFileOsxPlayer {
 public:
  virtual ~AudioFileOsxPlayer() = default;
  void Stop() {}
};
