#include "client/engine/EncoderQueue.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

MallocBytes ZeroedBuffer(size_t bytes) { return MallocBytes(static_cast<uint8_t*>(std::calloc(bytes, 1))); }

}  // namespace

EncoderQueue::EncoderQueue(size_t capacity) : capacity_(capacity) {
  filling_.pixels = ZeroedBuffer(capacity);
  waiting_.pixels = ZeroedBuffer(capacity);
}

void EncoderQueue::Append(const uint8_t* pixels, int width, int height) {
  if (pixels == nullptr || width <= 0 || height <= 0 || !filling_.pixels) return;
  const uint64_t bytes = uint64_t(width) * uint64_t(height) * 3;
  if (bytes > capacity_) return;
  std::memcpy(filling_.pixels.get(), pixels, bytes);
  filling_.width = width;
  filling_.height = height;
  std::lock_guard<std::mutex> lock(mutex_);
  std::swap(filling_, waiting_);
}

void EncoderQueue::RequestClear() {
  std::lock_guard<std::mutex> lock(mutex_);
  clearRequested_ = true;
  waiting_.width = 0;
  waiting_.height = 0;
}

void EncoderQueue::TakeNewest(ImageUnit& newest) {
  bool clear = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (waiting_.width > 0 && waiting_.pixels) {
      // A frame that came after a clear supersedes it.
      uint8_t* handedOver = waiting_.pixels.release();
      waiting_.pixels.reset(newest.data_buffer);
      newest.data_buffer = handedOver;
      newest.width = waiting_.width;
      newest.height = waiting_.height;
      newest.length = static_cast<uint32_t>(uint64_t(waiting_.width) * uint64_t(waiting_.height) * 3);
      waiting_.width = 0;
      waiting_.height = 0;
      clearRequested_ = false;
      return;
    }
    clear = clearRequested_;
    clearRequested_ = false;
  }
  // A cleared frame stays zero, so only a frame that holds pixels is zeroed.
  if (!clear || (newest.width == 0 && newest.height == 0)) return;
  std::memset(newest.data_buffer, 0, capacity_);
  newest.width = 0;
  newest.height = 0;
}
