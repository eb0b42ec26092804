#pragma once
// Camera frames on their way from the capture thread to the manager pass
// that encodes them. The pass encodes only the newest frame, so the queue
// keeps only the newest few: a pass held up (a prompt, a logoff wait) does
// not gather camera frames by the megabyte.
//
// The capture thread also hands over the request to clear the newest frame
// (frames outside a call); the pass, the only one who touches that frame,
// carries it out. A clear drops the frames queued before it.

#include <cstddef>
#include <list>
#include <mutex>

#include "common/base/JobUnitContext.h"

class EncoderQueue {
 public:
  static constexpr size_t kKeptFrames = 3;

  struct Taken {
    bool clearNewest = false;
    std::list<ImageUnit> frames;  // oldest first; the caller owns their buffers
  };

  EncoderQueue() = default;
  ~EncoderQueue();
  EncoderQueue(const EncoderQueue&) = delete;
  EncoderQueue& operator=(const EncoderQueue&) = delete;

  // Takes over the frame's buffer (freed when the frame cannot be stored).
  void Append(const ImageUnit& frame);
  void RequestClear();
  Taken TakeAll();

 private:
  std::mutex mutex_;
  bool clearRequested_ = false;
  std::list<ImageUnit> frames_;
};
