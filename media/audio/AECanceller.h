#pragma once
// The acoustic echo canceller: one Speex echo state and one Speex
// preprocessor working in 30 ms frames with a 420 ms tail. The renderer
// thread hands over every block it played (the far end); the capture thread
// takes them over in one batch per captured chunk, feeds them to the echo
// state and then cancels their echo from the chunk.
//
// Threads: AddFarEnd runs on the renderer thread; Process on the capture
// thread, which alone touches the Speex states and the work list. The lock
// guards only the far-end queue. The counters are read and zeroed from any
// thread.

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "media/audio/PlayedFrame.h"

struct SpeexEchoState_;
struct SpeexPreprocessState_;

class AECanceller {
 public:
  // While the capture thread does not run (no microphone, a capture start
  // that failed, a barge-in that sends a prompt) the renderer keeps playing:
  // only the newest blocks, about one second, are kept for it.
  static constexpr size_t kFarEndQueueLimit = 16;

  // Builds and configures the Speex states for `sampleRate`; the device
  // frame size is kept for reference only. Every setting is logged.
  AECanceller(const std::string& logPath, uint32_t sampleRate, int32_t deviceFrameSamples);
  ~AECanceller();
  AECanceller(const AECanceller&) = delete;
  AECanceller& operator=(const AECanceller&) = delete;

  int32_t TailSamples() const { return tailSamples_; }
  int32_t FrameSamples() const { return frameSamples_; }

  // Queues a played block (null is ignored); the oldest block goes once more
  // than kFarEndQueueLimit wait.
  void AddFarEnd(std::unique_ptr<PlayedFrame> frame);

  // Feeds every queued block to the echo state, then cancels the echo of
  // each whole frame of `nearEnd` into the same place of `out`, for as many
  // frames as far-end frames are pending. `out` must already hold the
  // captured samples: frames without a far-end partner are left as they are.
  bool Process(const int16_t* nearEnd, int count, int16_t* out);

  void ResetCounters();
  uint32_t ProgressCounter() const { return progress_.load(); }
  uint32_t FarEndRecordsQueued() const { return farEndRecordsQueued_.load(); }
  uint32_t FramesCancelled() const { return framesCancelled_.load(); }
  uint32_t FarEndFramesPending() const { return farEndFramesPending_.load(); }
  size_t QueuedFarEndRecords();

 private:
  void Configure();
  void LogSettings();
  void FeedFarEnd();
  void CancelFrames(const int16_t* nearEnd, int count, int16_t* out);
  bool TakePendingFarEndFrame();

  std::unique_ptr<SpeexEchoState_, void (*)(SpeexEchoState_*)> echoState_;
  std::unique_ptr<SpeexPreprocessState_, void (*)(SpeexPreprocessState_*)> preprocessState_;
  const uint32_t sampleRate_;
  const int32_t deviceFrameSamples_;
  const int32_t tailSamples_;
  const int32_t frameSamples_;
  std::vector<std::unique_ptr<PlayedFrame>> workList_;
  pthread_mutex_t WaveOutQCriticalSection;
  std::deque<std::unique_ptr<PlayedFrame>> farEndQueue_;
  const std::string logPath_;
  std::atomic<uint32_t> progress_{0};             // "CancellerTripLevel"
  std::atomic<uint32_t> farEndRecordsQueued_{0};  // "EchoPlayTaksLevel"
  std::atomic<uint32_t> framesCancelled_{0};      // "CountNoiseCancels"
  std::atomic<uint32_t> farEndFramesPending_{0};
};
