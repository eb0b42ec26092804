#pragma once
// The audio engine's handle on the capture device. Close ends the device's
// thread before the device goes (see DeviceThreads.h).

#include <memory>
#include <string>

#include "media/audio/AudioRecordBase.h"

class AudioRecorder {
 public:
  AudioRecorder();
  ~AudioRecorder();
  AudioRecorder(const AudioRecorder&) = delete;
  AudioRecorder& operator=(const AudioRecorder&) = delete;

  bool Init(std::shared_ptr<const LogPathHolder> logPath, int sampleRate, int bitsPerSample);
  static int FrameSamples() { return 480; }
  bool Start(CaptureCallback callback, void* userData);
  void Stop();
  // True when the device is gone (or there was none).
  bool Close();
  // Empty without a device.
  std::string GetError() const;
  uint32_t TaskCounter() const;
  uint32_t DriverCalls() const;
  AudioRecordBase* Device() const { return device_.get(); }

 private:
  bool lastStartResult_ = false;
  std::unique_ptr<AudioRecordBase> device_;
};
