#pragma once
// Camera frames on their way from the capture thread to the manager pass
// that encodes them. The pass encodes only the newest frame, so only the
// newest one waits: the capture thread copies each frame into a buffer of its
// own and swaps it with the waiting one under the lock; the pass swaps the
// waiting frame with its newest frame. Three buffers of the same size go
// round (the queue's two and the pass's newest frame), so at 30 frames a
// second nothing is allocated per frame and no pixels are copied under the
// lock or by the pass.
//
// The capture thread also hands over the request to clear the newest frame
// (frames outside a call); the pass, the only one who touches that frame,
// carries it out. A clear drops the frame waiting before it.

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "common/base/JobUnitContext.h"
#include "common/base/MallocBytes.h"

class EncoderQueue {
 public:
  // Each buffer holds `capacity` bytes: the largest frame the queue takes.
  explicit EncoderQueue(size_t capacity);
  EncoderQueue(const EncoderQueue&) = delete;
  EncoderQueue& operator=(const EncoderQueue&) = delete;

  // The capture thread (one producer). A frame of more than `capacity`
  // bytes, or one that finds no buffer, is dropped.
  void Append(const uint8_t* pixels, int width, int height);
  void RequestClear();

  // The manager pass: puts the waiting frame into `newest` by swapping
  // buffers, or, when a clear is the newest request, zeroes `newest` (all
  // `capacity` bytes, width and height). `newest` holds a malloc'd buffer of
  // `capacity` bytes, which may come back as another of the three.
  void TakeNewest(ImageUnit& newest);

 private:
  struct Frame {
    MallocBytes pixels;
    int width = 0;
    int height = 0;
  };

  const size_t capacity_;
  Frame filling_;  // the capture thread's
  std::mutex mutex_;
  Frame waiting_;  // a frame waits when its width is above 0
  bool clearRequested_ = false;
};
