#include "client/engine/EncoderQueue.h"

#include <cstdlib>

namespace {

void FreeFrames(std::list<ImageUnit>& frames) {
  for (ImageUnit& frame : frames) std::free(frame.data_buffer);
  frames.clear();
}

}  // namespace

EncoderQueue::~EncoderQueue() { FreeFrames(frames_); }

void EncoderQueue::Append(const ImageUnit& frame) {
  std::list<ImageUnit> dropped;
  try {
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.push_back(frame);
    while (frames_.size() > kKeptFrames) dropped.splice(dropped.end(), frames_, frames_.begin());
  } catch (...) {
    std::free(frame.data_buffer);
  }
  FreeFrames(dropped);
}

void EncoderQueue::RequestClear() {
  std::list<ImageUnit> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    clearRequested_ = true;
    dropped.swap(frames_);
  }
  FreeFrames(dropped);
}

EncoderQueue::Taken EncoderQueue::TakeAll() {
  Taken taken;
  std::lock_guard<std::mutex> lock(mutex_);
  taken.clearNewest = clearRequested_;
  clearRequested_ = false;
  taken.frames.swap(frames_);
  return taken;
}
