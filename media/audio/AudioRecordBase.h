#pragma once
// The capture device: the default microphone at 8000 Hz, mono, 16-bit, in
// chunks of 480 samples (60 ms) handed to a capture callback.
//
// Threads: the sound driver's callback thread writes samples into a ring and
// wakes the device's own capture thread (started by Init, detached) once a
// whole chunk is there; that thread cuts the ring into whole chunks and runs
// the capture callback. Start, stop and close belong to one controlling
// thread. The run, recording and counter fields cross those threads and are
// atomics.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "common/base/LogPathHolder.h"
#include "media/audio/DeviceThreads.h"
#include "media/audio/DriverWakeSignal.h"

// One captured chunk: `length` and `size` are both the chunk's bytes.
struct AudioChunk {
  int16_t* samples = nullptr;
  int32_t length = 0;
  int32_t size = 0;
};

using CaptureCallback = void (*)(const AudioChunk& chunk, int16_t* samples, int sampleCount, void* userData);

class AudioRecordBase {
 public:
  AudioRecordBase() = default;
  virtual ~AudioRecordBase() = default;
  AudioRecordBase(const AudioRecordBase&) = delete;
  AudioRecordBase& operator=(const AudioRecordBase&) = delete;

  // Allocates the ring and starts the capture thread; ends the process when
  // either fails. The streams always open at 8000 Hz whatever `sampleRate`.
  // The device logs to the path `logPath` holds when it writes a line, so it
  // follows the main log through its rotations.
  virtual bool Init(std::shared_ptr<const LogPathHolder> logPath, int sampleRate, int bitsPerSample) = 0;
  // Opens and starts the capture stream; true while recording. Again while
  // recording changes nothing.
  virtual bool StartRecord(CaptureCallback callback, void* userData) = 0;
  virtual void Stop() = 0;
  virtual void Reserved() {}
  // Delivers every whole chunk in the ring (capture thread).
  virtual void DrainRing() = 0;

  static void* VoiceRecordThreadTask(void* device);

  void EndThreads() {
    threadRun_.store(false);
    chunkReady_.Post();
  }
  DeviceThreads& Threads() { return threads_; }
  std::string LogPath() const { return logPath_ ? logPath_->Get() : std::string(); }
  const std::string& ErrorText() const { return errorText_; }
  // Odd while a chunk is being delivered, else twice the chunks delivered.
  uint32_t TaskCounter() const { return taskCounter_.load(); }
  uint32_t DriverCalls() const { return driverCalls_.load(); }

 protected:
  CaptureCallback callback_ = nullptr;
  void* userData_ = nullptr;
  std::shared_ptr<const LogPathHolder> logPath_;
  std::atomic<bool> threadRun_{true};
  std::string errorText_ = "Audio Capture Error";
  std::atomic<uint32_t> taskCounter_{0};
  std::atomic<uint32_t> driverCalls_{0};
  // Posted by the driver's callback while a whole chunk waits in the ring.
  DriverWakeSignal chunkReady_;
  DeviceThreads threads_;
};
