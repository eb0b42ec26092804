#include "media/video/SwapRB24.h"

void SwapRB24(const uint8_t* source, int width, int height, uint8_t* destination) {
  const int64_t pixels = static_cast<int64_t>(width) * height;
  if (pixels <= 0 || width <= 0) return;
  for (int64_t i = 0; i < pixels; ++i) {
    const uint8_t first = source[3 * i];
    const uint8_t second = source[3 * i + 1];
    const uint8_t third = source[3 * i + 2];
    destination[3 * i] = third;
    destination[3 * i + 1] = second;
    destination[3 * i + 2] = first;
  }
}
