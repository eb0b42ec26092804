#pragma once
// The playback device: the default output at 8000 Hz, mono, 16-bit, in
// device buffers of 480 samples (60 ms), fed from 240-sample frames that a
// fetch callback supplies.
//
// Threads: the player manager thread (started by Init) starts the renderer
// thread and then waits for the end; the renderer thread sleeps until the
// driver's output callback asks for a block (a wake-up byte and a post of
// `workArrived_`) and runs one pass per wake-up byte: fetch, the overflow
// rule, and the feed of whole blocks into the sample ring, which the output
// callback drains. Without a stream both sleep. The fetch and played
// callbacks run on the renderer thread. Start, stop and
// close belong to one controlling thread; the flags, callbacks and counters
// that cross threads are atomics.

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "common/base/LogPathHolder.h"
#include "media/audio/DeviceThreads.h"
#include "media/audio/LockFreeSpscRing.h"
#include "media/audio/PlayedFrame.h"
#include "media/audio/DriverWakeSignal.h"

struct RendererStats {
  uint32_t read = 0;          // frames taken from the queue for playback
  uint32_t write = 0;         // frames received from the fetch callback
  uint32_t driver_void = 0;   // output callbacks that found the ring empty
  uint32_t worker_void = 0;   // halves of a block filled with silence
  uint32_t task_passes = 0;   // renderer passes
  uint32_t driver_calls = 0;  // output callbacks
};

// A queued frame: 240 samples from malloc, owned by the queue holding it.
using RenderFrameQueue = std::list<int16_t*>;
// Appends frames to the list; their ownership passes to the renderer.
using FetchCallback = void (*)(void* userData, RenderFrameQueue& frames);
// Takes over the record.
using PlayedCallback = void (*)(void* userData, std::unique_ptr<PlayedFrame> frame);

class AudioRendererBase {
 public:
  static constexpr int kFrameSamples = 240;
  static constexpr size_t kOverflowFrames = 16;
  static constexpr size_t kFramesKeptOnOverflow = 5;

  AudioRendererBase() = default;
  virtual ~AudioRendererBase();
  AudioRendererBase(const AudioRendererBase&) = delete;
  AudioRendererBase& operator=(const AudioRendererBase&) = delete;

  // The device logs to the path `logPath` holds when it writes a line, so it
  // follows the main log through its rotations.
  virtual bool Init(std::shared_ptr<const LogPathHolder> logPath, int sampleRate, int bitsPerSample) = 0;
  // Opens and starts the playback stream; again while started changes nothing.
  virtual bool Start(FetchCallback fetch, PlayedCallback played, void* userData) = 0;
  virtual void Stop() = 0;
  virtual void GetStats(RendererStats& stats) const;
  // Moves whole blocks (two frames each) from the queue into the sample ring.
  virtual void Feed(RenderFrameQueue& queue) = 0;

  static void* VoicePlayerManagerThreadTask(void* device);
  static void* VoiceRendererThreadTask(void* device);

  void EndThreads();
  DeviceThreads& Threads() { return threads_; }
  std::string LogPath() const { return logPath_ ? logPath_->Get() : std::string(); }
  const std::string& ErrorText() const { return errorText_; }
  bool IsStarted() const { return started_.load(); }

 protected:
  // One pass of the renderer thread: fetch, the overflow rule, Feed.
  void RunPass();
  // A wake-up byte for one pass, and the renderer thread woken for it. Safe
  // on the driver's real-time thread.
  void RequestPass();
  void StartManagerThread();

  struct AtomicStats {
    std::atomic<uint32_t> read{0}, write{0}, driver_void{0}, worker_void{0}, task_passes{0}, driver_calls{0};
  };

  std::atomic<bool> started_{false};
  std::shared_ptr<const LogPathHolder> logPath_;
  std::atomic<FetchCallback> fetch_{nullptr};
  std::atomic<PlayedCallback> played_{nullptr};
  std::atomic<void*> userData_{nullptr};
  AtomicStats stats_;
  RenderFrameQueue frameQueue_;  // renderer thread only
  std::atomic<bool> threadRun_{true};
  std::string errorText_ = "Audio Renderer Error";
  LockFreeSpscRing wakeUpRing_;
  DriverWakeSignal workArrived_;    // a wake-up byte waits, or the threads end
  DriverWakeSignal endRequested_;   // ends the player manager's sleep
  DeviceThreads threads_;
};
