#include "media/video/CameraFrameConverter.h"

#include <libyuv.h>
#include <linux/videodev2.h>

#include "media/video/SupportedVideoSizes.h"

namespace {

bool SizeIsSane(int width, int height) {
  return width > 0 && height > 0 && width <= CameraFrameConverter::kMaxSide &&
         height <= CameraFrameConverter::kMaxSide;
}

}  // namespace

bool CameraFrameConverter::DecodeToArgb(const CameraFormat& format, const uint8_t* data, size_t size, int* width,
                                        int* height) {
  if (format.fourcc == V4L2_PIX_FMT_YUYV) {
    if (!SizeIsSane(format.width, format.height) || format.bytesPerLine < YuyvRowBytes(format.width)) return false;
    if (size < static_cast<size_t>(format.bytesPerLine) * format.height) return false;
    *width = format.width;
    *height = format.height;
    argb_.resize(static_cast<size_t>(*width) * *height * 4);
    return libyuv::YUY2ToARGB(data, format.bytesPerLine, argb_.data(), *width * 4, *width, *height) == 0;
  }
  if (format.fourcc == V4L2_PIX_FMT_MJPEG) {
    // The picture's own size counts, whatever the driver announced.
    if (libyuv::MJPGSize(data, size, width, height) != 0 || !SizeIsSane(*width, *height)) return false;
    argb_.resize(static_cast<size_t>(*width) * *height * 4);
    return libyuv::MJPGToARGB(data, size, argb_.data(), *width * 4, *width, *height, *width, *height) == 0;
  }
  return false;
}

std::shared_ptr<CameraFrame> CameraFrameConverter::Convert(const CameraFormat& format, const uint8_t* data,
                                                           size_t size, CameraFramePool& pool) {
  int decodedWidth = 0;
  int decodedHeight = 0;
  if (data == nullptr || !DecodeToArgb(format, data, size, &decodedWidth, &decodedHeight)) return nullptr;

  const uint8_t* argb = argb_.data();
  int width = decodedWidth;
  int height = decodedHeight;
  if (!IsSupportedVideoSize(decodedWidth, decodedHeight)) {
    width = kScaledWidth;
    height = kScaledHeight;
    scaledArgb_.resize(static_cast<size_t>(kScaledWidth) * kScaledHeight * 4);
    if (libyuv::ARGBScale(argb_.data(), decodedWidth * 4, decodedWidth, decodedHeight, scaledArgb_.data(),
                          kScaledWidth * 4, kScaledWidth, kScaledHeight, libyuv::kFilterBilinear) != 0)
      return nullptr;
    argb = scaledArgb_.data();
  }
  std::shared_ptr<CameraFrame> frame = pool.Acquire(width, height);
  if (!frame) return nullptr;
  frame->number = CameraFrame::kUnnumbered;
  // libyuv's "ARGB" is B, G, R, A in memory and its "RGB24" B, G, R.
  if (libyuv::ARGBToRGB24(argb, width * 4, frame->pixels.data(), width * 3, width, height) != 0) return nullptr;
  return frame;
}
