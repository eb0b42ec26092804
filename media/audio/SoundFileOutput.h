#pragma once
// One sound file at a time on an output stream of its own, at the file's own
// rate and channel count on the default output device. The stream is opened
// and closed under SoundStreamLock, so it never races the call's streams.
// A sound that has played to its end still holds its stream, and an open
// stream keeps the sound library's threads waking: the library says when a
// sound ends, and the owner then closes its stream on its own thread.
// The library ends a stream that is complete by dropping what the sound
// server still holds (PortAudio's ALSA host never drains, and the server's
// plugin then flushes its queue): a sound is followed by silence for as long
// as the stream holds, so that only silence is dropped.
// Threads: PlayFile, StopPlayer and ReleaseFinished on one thread (the main
// thread); the library's callback thread reads the samples, which live until
// the stream is closed, and tells the end.

#include <portaudio.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>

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
  // `notice` runs on the library's thread whenever a sound stops, at its end
  // or stopped; set before the first PlayFile.
  void SetFinishedNotice(std::function<void()> notice) { finishedNotice_ = std::move(notice); }
  // Closes the current sound's stream once that sound has stopped; a sound
  // that still plays is left alone.
  void ReleaseFinished();

 private:
  static void OnStreamFinished(void* self);
  static int FillOutput(const void* input, void* output, unsigned long frames,
                        const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags flags, void* self);
  size_t SilentTailSamples(const PaStreamInfo* stream) const;
  bool StartLibrary(const std::string& logPath);
  void OpenStream(const std::string& path, const std::string& logPath);

  std::unique_ptr<PlatformSoundSubSystem> library_;
  WavSound sound_;
  size_t nextSample_ = 0;   // of the sound and its silent tail; the callback's alone while the stream runs
  size_t tailSamples_ = 0;  // set before the stream starts
  PaStream* stream_ = nullptr;
  std::atomic<bool> finished_{false};  // the current stream's sound has stopped
  std::function<void()> finishedNotice_;
};
