#pragma once
// The audio engine's handle on the playback device. Close ends the device's
// threads before the device goes (see DeviceThreads.h).

#include <memory>
#include <string>

#include "media/audio/AudioRendererBase.h"

class AudioRenderer {
 public:
  AudioRenderer();
  ~AudioRenderer();
  AudioRenderer(const AudioRenderer&) = delete;
  AudioRenderer& operator=(const AudioRenderer&) = delete;

  bool Init(std::shared_ptr<const LogPathHolder> logPath, int sampleRate);
  bool Start(FetchCallback fetch, PlayedCallback played, void* userData);
  void Stop();
  void GetStats(RendererStats& stats) const;
  // True when the device is gone (or there was none).
  bool Close();
  // Empty without a device.
  std::string GetError() const;

 private:
  std::unique_ptr<AudioRendererBase> device_;
};
