#pragma once
// The local camera's picture on its way to the main window (or, embedded, to
// the local video map): the capture thread leaves each frame here, lent by
// the camera, and the window timer takes the one it shows and scales it only
// then, so frames that are never shown cost neither a copy nor a scaling.
//
// Which frame waits follows what each target takes: a window shows the
// newest frame of a tick; the map takes the first frame of a tick when it is
// free and refuses the others, so there the first frame since the last take
// waits.

#include <mutex>

#include "media/video/CameraFrame.h"

class LocalPreview {
 public:
  static constexpr int kWidth = 176;
  static constexpr int kHeight = 144;
  static constexpr int kEmbeddedWidth = 256;
  static constexpr int kEmbeddedHeight = 192;

  enum class Waiting { kNewest, kFirst };

  // The capture thread. A missing frame is ignored.
  void Put(SharedCameraFrame frame, Waiting waiting);
  // The window timer: the waiting frame, or null when none came since the
  // last take.
  SharedCameraFrame Take();
  // Whether a frame waits for the window timer.
  bool HasWaiting();

 private:
  std::mutex mutex_;
  SharedCameraFrame waiting_;
};
