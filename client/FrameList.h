#pragma once
// A list of video frames (or screen events) on their way to the window timer.
// Producers append from their own threads; the window timer takes the whole
// list at once. The lock is held only for that, never while frames are drawn.
// The list owns the pixel buffers of the frames it holds.

#include <list>
#include <mutex>

#include "JobUnitContext.h"

class FrameList {
 public:
  FrameList() = default;
  ~FrameList();
  FrameList(const FrameList&) = delete;
  FrameList& operator=(const FrameList&) = delete;

  void Push(const ImageUnit& frame);
  // Everything queued so far; the caller now owns the pixel buffers.
  std::list<ImageUnit> TakeAll();

 private:
  std::mutex mutex_;
  std::list<ImageUnit> frames_;
};
