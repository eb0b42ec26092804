#include "client/videomaps/VideoMap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "client/videomaps/VideoMapFile.h"
#include "common/base/Log.h"
#include "media/video/SwapRB24.h"

namespace {

constexpr std::chrono::milliseconds kStatePoll{20};
constexpr int kTextWaitPolls = 100;
constexpr int kReleaseWaitPolls = 50;

}  // namespace

VideoMap::VideoMap(std::string path, std::string name) : path_(std::move(path)), name_(std::move(name)) {}

VideoMap::~VideoMap() { Unmap(); }

bool VideoMap::IsOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return map_ != nullptr;
}

bool VideoMap::OpenVideoMap(const std::string& logPath) {
  LogToFile("a+", logPath, "!!!!!!!!!!!! ENTER VMAP  for %s !!!!!!!!!!!!!!!! \n", name_.c_str());
  const int descriptor = CreateZeroedFile(path_, kFileBytes);
  if (descriptor < 0) {
    ReportSystemError("VMAP-->WriteFBytes failed : ", name_.c_str(), "", logPath.c_str());
  } else {
    size_t size = 0;
    uint8_t* mapping = MapFile(descriptor, size);
    close(descriptor);
    if (mapping != nullptr && size != kFileBytes) {
      // Someone else's file or a short write: never written past its end.
      munmap(mapping, size);
      mapping = nullptr;
    }
    if (mapping == nullptr) ReportSystemError("VMAP failed : ", name_.c_str(), "", logPath.c_str());
    map_ = mapping;
    size_ = mapping != nullptr ? size : 0;
  }
  LogToFile("a+", logPath, "!!!!!!!!!!!! QUIT VMAP  for %s !!!!!!!!!!!!!!!! \n", name_.c_str());
  return map_ != nullptr;
}

// The reader is another process: the state byte is stored after the content
// (release) and read before it (acquire).
uint8_t VideoMap::LoadState() const { return __atomic_load_n(map_, __ATOMIC_ACQUIRE); }

void VideoMap::StoreState(uint8_t state) { __atomic_store_n(map_, state, __ATOMIC_RELEASE); }

void VideoMap::WriteFields(int first, int second) {
  map_[1] = static_cast<uint8_t>(first >> 8);
  map_[2] = static_cast<uint8_t>(first);
  map_[3] = static_cast<uint8_t>(second >> 8);
  map_[4] = static_cast<uint8_t>(second);
}

bool VideoMap::WriteFrameToMap(bool swap, const uint8_t* pixels, int width, int height, const std::string& logPath) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (released_) return false;
  if (map_ == nullptr && !OpenVideoMap(logPath)) return false;
  if (pixels == nullptr || width <= 0 || height <= 0 || width > kMaximumField || height > kMaximumField) return false;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
  if (bytes > kAreaBytes || LoadState() != kFree) return false;
  WriteFields(width, height);
  if (swap)
    SwapRB24(pixels, width, height, map_ + kHeaderBytes);
  else
    std::memcpy(map_ + kHeaderBytes, pixels, bytes);
  StoreState(kPicture);
  return true;
}

bool VideoMap::PushStringToFrontMap(const std::string& text, int displayTime, const Clock& clock,
                                    const std::string& logPath) {
  LogToFile("a+", logPath, "PushStringTo FrontMap [START] -> duration:%d    buf:%s ", displayTime, text.c_str());
  for (int poll = 0; poll < kTextWaitPolls; ++poll) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (released_) return false;
      if (map_ == nullptr && !OpenVideoMap(logPath)) return false;
      if (LoadState() == kFree) break;
    }
    clock.Pause(kStatePoll);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (released_ || map_ == nullptr) return false;
    const size_t length = std::min(text.size(), kMaximumTextLength);
    WriteFields(static_cast<int>(length + 1), std::clamp(displayTime, 0, kMaximumField));
    std::memcpy(map_ + kHeaderBytes, text.data(), length);
    map_[kHeaderBytes + length] = 0;
    StoreState(kText);
  }
  LogToFile("a+", logPath, "PushStringTo FrontMap [END]  -> duration:%d    buf:%s ", displayTime, text.c_str());
  return true;
}

void VideoMap::Release(const Clock& clock) {
  // The last look at the state and the closing happen under one lock: a
  // picture written in between would be zeroed while the reader takes it.
  for (int poll = 0;; ++poll) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (map_ == nullptr || LoadState() == kFree || poll == kReleaseWaitPolls) {
      released_ = true;
      if (map_ == nullptr) return;
      std::memset(map_ + 1, 0, size_ - 1);
      StoreState(kClosed);
      Unmap();
      return;
    }
    lock.unlock();
    clock.Pause(kStatePoll);
  }
}

void VideoMap::Unmap() {
  if (map_ != nullptr) munmap(map_, size_);
  map_ = nullptr;
  size_ = 0;
}
