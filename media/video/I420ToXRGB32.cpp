#include "media/video/I420ToXRGB32.h"

#include <libyuv/convert_argb.h>
#include <libyuv/scale.h>

#include <climits>
#include <new>

bool I420ToXRGB32::Write(const I420View& picture, uint8_t* destination, int width, int height, size_t stride) {
  if (picture.Empty() || destination == nullptr || width <= 0 || height <= 0) return false;
  if (stride < static_cast<size_t>(width) * 4 || stride > static_cast<size_t>(INT_MAX)) return false;
  const bool sameSize = picture.width == width && picture.height == height;
  const I420View* shown = sameSize ? &picture : Scaled(picture, width, height);
  if (shown == nullptr) return false;
  // libyuv's ARGB is B, G, R, A in memory, the screen's 32 bits on this
  // platform, with the top byte opaque.
  return libyuv::I420ToARGB(shown->y, shown->yStride, shown->u, shown->uStride, shown->v, shown->vStride, destination,
                            static_cast<int>(stride), width, height) == 0;
}

const I420View* I420ToXRGB32::Scaled(const I420View& picture, int width, int height) {
  try {
    scaled_.resize(I420Picture::BytesFor(width, height));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  const PackedI420Layout layout = PackedI420Layout::Of(width, height);
  uint8_t* y = scaled_.data();
  uint8_t* u = y + layout.u;
  uint8_t* v = y + layout.v;
  if (libyuv::I420Scale(picture.y, picture.yStride, picture.u, picture.uStride, picture.v, picture.vStride,
                        picture.width, picture.height, y, width, u, layout.chromaStride, v, layout.chromaStride, width,
                        height, libyuv::kFilterNone) != 0)
    return nullptr;
  scaledView_ = I420View{y, u, v, width, layout.chromaStride, layout.chromaStride, width, height};
  return &scaledView_;
}
