#include "client/engine/LocalPreview.h"

#include <utility>

void LocalPreview::Put(SharedCameraFrame frame, Waiting waiting) {
  if (!frame) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (waiting_ && waiting == Waiting::kFirst) return;
    std::swap(frame, waiting_);
  }
  // The frame let go goes back to the camera here, outside the lock.
}

bool LocalPreview::HasWaiting() {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiting_ != nullptr;
}

SharedCameraFrame LocalPreview::Take() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(waiting_, nullptr);
}
