#pragma once
// Turns what a V4L2 camera delivers (packed YUYV 4:2:2 or motion-JPEG frames)
// into 24-bit B,G,R frames of a size that the encoder accepts: a supported
// size stays as it is, any other is scaled to 640 x 480. Device data is
// checked: a buffer shorter than its format needs, or a JPEG frame that does
// not decode, gives no frame.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "media/video/CameraFrame.h"
#include "media/video/CameraFramePool.h"

// A frame format as the driver set it.
struct CameraFormat {
  uint32_t fourcc = 0;     // V4L2_PIX_FMT_YUYV or V4L2_PIX_FMT_MJPEG
  int width = 0;
  int height = 0;
  int bytesPerLine = 0;    // YUYV rows; at least YuyvRowBytes(width)
};

// The bytes of a YUYV row: 4 for every two pixels, a last odd one included.
inline int YuyvRowBytes(int width) { return (width + 1) / 2 * 4; }

class CameraFrameConverter {
 public:
  // The largest frame that the converter takes, in pixels on either side.
  static constexpr int kMaxSide = 4096;
  static constexpr int kScaledWidth = 640;
  static constexpr int kScaledHeight = 480;

  // The converted frame, written into a frame of `pool` that the caller
  // finishes before lending it out; null when the data makes no frame or no
  // frame can be had.
  std::shared_ptr<CameraFrame> Convert(const CameraFormat& format, const uint8_t* data, size_t size, CameraFramePool& pool);

 private:
  bool DecodeToArgb(const CameraFormat& format, const uint8_t* data, size_t size, int* width, int* height);

  std::vector<uint8_t> argb_;
  std::vector<uint8_t> scaledArgb_;
};
