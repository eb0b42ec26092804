#include "media/video/SwapRB24.h"

#include <libyuv/planar_functions.h>

namespace {

void SwapInPlace(uint8_t* pixels, int64_t count) {
  for (int64_t i = 0; i < count; ++i) {
    uint8_t* pixel = pixels + 3 * i;
    const uint8_t first = pixel[0];
    pixel[0] = pixel[2];
    pixel[2] = first;
  }
}

}  // namespace

void SwapRB24(const uint8_t* source, int width, int height, uint8_t* destination) {
  const int64_t pixels = static_cast<int64_t>(width) * height;
  if (pixels <= 0 || width <= 0) return;
  if (source == destination) {
    SwapInPlace(destination, pixels);
    return;
  }
  // libyuv's "RAW" is red-green-blue in memory, its "RGB24" blue-green-red:
  // converting one into the other is the exchange, done with vector code.
  libyuv::RAWToRGB24(source, width * 3, destination, width * 3, width, height);
}
