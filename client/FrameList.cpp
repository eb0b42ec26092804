#include "FrameList.h"

#include <cstdlib>

FrameList::~FrameList() {
  for (ImageUnit& frame : frames_) std::free(frame.data_buffer);
}

void FrameList::Push(const ImageUnit& frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  frames_.push_back(frame);
}

std::list<ImageUnit> FrameList::TakeAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::list<ImageUnit> taken;
  taken.swap(frames_);
  return taken;
}
