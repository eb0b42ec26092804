#include "client/engine/EncoderQueue.h"

#include <cstdint>
#include <utility>

EncoderQueue::EncoderQueue(size_t capacity) : capacity_(capacity) {}

void EncoderQueue::Append(SharedCameraFrame frame) {
  if (!frame || frame->width <= 0 || frame->height <= 0) return;
  const uint64_t bytes = uint64_t(frame->width) * uint64_t(frame->height) * 3;
  if (bytes > capacity_ || frame->pixels.size() < bytes) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::swap(frame, waiting_);
  }
  // The frame it replaced goes back to the camera here, outside the lock.
}

void EncoderQueue::RequestClear() {
  SharedCameraFrame dropped;
  std::lock_guard<std::mutex> lock(mutex_);
  clearRequested_ = true;
  std::swap(dropped, waiting_);
}

void EncoderQueue::TakeNewest(SharedCameraFrame& newest) {
  SharedCameraFrame previous;
  std::lock_guard<std::mutex> lock(mutex_);
  if (waiting_) {
    // A frame that came after a clear supersedes it.
    previous = std::exchange(newest, std::move(waiting_));
    waiting_.reset();
    clearRequested_ = false;
    return;
  }
  if (clearRequested_) previous = std::exchange(newest, nullptr);
  clearRequested_ = false;
}
