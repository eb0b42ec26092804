#pragma once
// One sound file at a time on an output stream of its own, at the file's own
// rate and channel count on the default output device. The stream is opened
// and closed under SoundStreamLock, so it never races the call's streams.
// Threads: PlayFile and StopPlayer on one thread (the main thread); the
// library's callback thread reads the samples, which live until the stream
// is closed.

#include <portaudio.h>

#include <memory>
#include <string>

#include "media/audio/PlatformSoundSubSystem.h"
#include "media/audio/WavSound.h"

class SoundFileOutput {
 public:
  SoundFileOutput() = default;
  ~SoundFileOutput();
  SoundFileOutput(const SoundFileOutput&) = delete;
  SoundFileOutput& operator=(const SoundFileOutput&) = delete;

  // Stops the current sound, then starts the file; returns at once.
  void PlayFile(const std::string& path, const std::string& logPath);
  // Stops and closes the current sound, if any.
  void StopPlayer();

 private:
  static int FillOutput(const void* input, void* output, unsigned long frames,
                        const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags flags, void* self);
  bool StartLibrary(const std::string& logPath);
  void OpenStream(const std::string& path, const std::string& logPath);

  std::unique_ptr<PlatformSoundSubSystem> library_;
  WavSound sound_;
  size_t nextSample_ = 0;  // the callback's alone while the stream runs
  PaStream* stream_ = nullptr;
};
