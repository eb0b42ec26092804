#include "media/video/CameraFramePool.h"

#include <mutex>
#include <new>
#include <vector>

struct CameraFramePool::Shelf {
  std::mutex mutex;
  std::vector<std::unique_ptr<CameraFrame>> idle;
  size_t allocations = 0;

  std::unique_ptr<CameraFrame> TakeIdle() {
    std::lock_guard<std::mutex> lock(mutex);
    if (idle.empty()) return nullptr;
    std::unique_ptr<CameraFrame> frame = std::move(idle.back());
    idle.pop_back();
    return frame;
  }

  void PutBack(std::unique_ptr<CameraFrame> frame) {
    std::lock_guard<std::mutex> lock(mutex);
    try {
      idle.push_back(std::move(frame));
    } catch (const std::bad_alloc&) {
      // The frame frees itself.
    }
  }

  void CountAllocation() {
    std::lock_guard<std::mutex> lock(mutex);
    ++allocations;
  }
};

// Returns a let-go frame to its shelf while the pool lives.
struct CameraFramePool::ReturnToShelf {
  std::weak_ptr<Shelf> shelf;

  void operator()(CameraFrame* frame) const {
    std::unique_ptr<CameraFrame> owned(frame);
    if (const auto alive = shelf.lock()) alive->PutBack(std::move(owned));
  }
};

CameraFramePool::CameraFramePool() : shelf_(std::make_shared<Shelf>()) {}

std::shared_ptr<CameraFrame> CameraFramePool::Acquire(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
  std::unique_ptr<CameraFrame> frame = shelf_->TakeIdle();
  try {
    if (!frame) frame = std::make_unique<CameraFrame>();
    if (frame->width != width || frame->height != height) frame->number = CameraFrame::kUnnumbered;
    if (frame->pixels.size() != bytes) {
      frame->pixels.clear();
      frame->pixels.shrink_to_fit();
      frame->pixels.resize(bytes);
      shelf_->CountAllocation();
    }
    frame->width = width;
    frame->height = height;
    return std::shared_ptr<CameraFrame>(frame.release(), ReturnToShelf{shelf_});
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

size_t CameraFramePool::Allocations() const {
  std::lock_guard<std::mutex> lock(shelf_->mutex);
  return shelf_->allocations;
}
