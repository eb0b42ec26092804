#pragma once
// A player of short sound files (the ring tone, barge-in prompts), apart from
// the call's audio, with a loader for the samples of WAV files.

#include <string>

class AudioFilePlayerBase {
 public:
  virtual ~AudioFilePlayerBase() = default;
  // Makes what the player plays through; true.
  virtual bool Create() = 0;
  // Plays the file and returns at once, stopping any sound that plays.
  virtual void Play(const std::string& path, const std::string& logPath) = 0;
  // The bytes behind the file's 44-byte header (see ReadBytesBehindWavHeader):
  // false for a file of 44 bytes or fewer.
  virtual bool LoadWav(const std::string& path, char** buffer, long* length);
  // Stops the sound that plays, if any.
  virtual void Stop() {}
};
