#pragma once
// The narrow face of a camera: start and stop delivering 24-bit frames (3
// bytes per pixel, B, G, R in memory, rows top to bottom without gaps) of a
// size that the encoder accepts.

#include <functional>
#include <string>

#include "media/video/CameraFrame.h"

// Called on the source's capture thread with a frame that the source lends:
// a holder may keep it; the source fills other frames meanwhile.
using CameraFrameSink = std::function<void(SharedCameraFrame frame)>;

// Why a start failed: a text for the log and, when `alert` is set, for the
// alert that the user sees.
struct CameraStartFailure {
  std::string text;
  bool alert = true;
};

class CameraFrameSource {
 public:
  virtual ~CameraFrameSource() = default;
  // Starts capture on a thread of the source's own; a start while capturing
  // restarts it, so that one capture thread runs. False with `failure` filled
  // when capture cannot start.
  virtual bool Start(CameraFrameSink sink, CameraStartFailure* failure) = 0;
  // Ends capture and joins the capture thread: once it returns, the sink is
  // not called again. Without capture it does nothing.
  virtual void Stop() = 0;
  // Whether the running capture is a stand-in's, started because the camera
  // itself could not start.
  virtual bool StandsIn() const { return false; }
};
