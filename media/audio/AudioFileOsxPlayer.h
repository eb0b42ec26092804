#pragma once
// The client's sound-file player: each file plays on an output stream of its
// own on the default output device (SoundFileOutput). Used from the main
// thread only.

#include <functional>
#include <memory>
#include <string>

#include "media/audio/AudioFilePlayerBase.h"

class SoundFileOutput;

class AudioFileOsxPlayer : public AudioFilePlayerBase {
 public:
  AudioFileOsxPlayer();
  ~AudioFileOsxPlayer() override;
  AudioFileOsxPlayer(const AudioFileOsxPlayer&) = delete;
  AudioFileOsxPlayer& operator=(const AudioFileOsxPlayer&) = delete;

  bool Create() override;
  // A file that cannot be played is refused with a line in `logPath`; without
  // an output device nothing plays and nothing is logged.
  void Play(const std::string& path, const std::string& logPath) override;
  void Stop() override;
  // `notice` runs on the sound library's thread when a sound stops; the
  // owner answers it with ReleaseFinished on the main thread, which gives the
  // stream of a sound that has ended back. Set before the first Play.
  void SetFinishedNotice(std::function<void()> notice);
  void ReleaseFinished();

 private:
  std::unique_ptr<SoundFileOutput> output_;  // made on the first Play or by Create
  std::function<void()> finishedNotice_;
};
