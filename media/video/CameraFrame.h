#pragma once
// A camera frame that its source lends out: 24-bit pixels (B, G, R in
// memory, rows top to bottom without gaps) that nobody changes while the
// frame is shared, so that every reader (the encoder, the preview) may keep
// it as long as it needs without a copy.

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

struct CameraFrame {
  static constexpr uint64_t kUnnumbered = std::numeric_limits<uint64_t>::max();

  std::vector<uint8_t> pixels;  // width x height x 3 bytes
  int width = 0;
  int height = 0;
  // Which picture of its source the pixels hold; kUnnumbered for new pixels
  // and for a source that does not number its pictures.
  uint64_t number = kUnnumbered;
  // When the source took the picture, on the capture clock.
  int64_t captureMs = 0;
};

// The capture clock: the steady clock in milliseconds, one for every camera
// source, so that times go on forward when a camera falls back to another.
inline int64_t CaptureClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

using SharedCameraFrame = std::shared_ptr<const CameraFrame>;
