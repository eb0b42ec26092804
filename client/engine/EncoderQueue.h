#pragma once
// Camera frames on their way from the capture thread to the manager pass
// that encodes them. The pass encodes only the newest frame, so only the
// newest one waits: the capture thread puts the frame that the camera lends
// in the waiting place, letting go of the one before it, and the pass takes
// it as its newest frame. No pixels are copied on the way.
//
// The capture thread also hands over the request to clear the newest frame
// (frames outside a call); the pass, the only one who holds that frame,
// carries it out. A clear drops the frame waiting before it.

#include <cstddef>
#include <mutex>

#include "media/video/CameraFrame.h"

class EncoderQueue {
 public:
  // `capacity`: the largest frame in bytes that the queue takes.
  explicit EncoderQueue(size_t capacity);
  EncoderQueue(const EncoderQueue&) = delete;
  EncoderQueue& operator=(const EncoderQueue&) = delete;

  // The capture thread. A missing or empty frame, or one of more than
  // `capacity` bytes, is dropped.
  void Append(SharedCameraFrame frame);
  void RequestClear();

  // The manager pass: the waiting frame becomes `newest`; or, when a clear
  // is the newest request, `newest` is let go; otherwise it stays.
  void TakeNewest(SharedCameraFrame& newest);

 private:
  const size_t capacity_;
  std::mutex mutex_;
  SharedCameraFrame waiting_;
  bool clearRequested_ = false;
};
