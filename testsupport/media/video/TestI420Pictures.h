#pragma once
// For tests: I420 pictures made from colours by the BT.601 studio-range
// formulas, and the colours that the same formulas read back, so that a
// conversion under test is checked against arithmetic of its own rather
// than against the library that it calls.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <ostream>

#include "media/video/I420Picture.h"

struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;

  bool operator==(const Rgb& other) const { return r == other.r && g == other.g && b == other.b; }
};

inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}

// Whether every channel of `a` is within `tolerance` of `b`'s.
inline bool Near(const Rgb& a, const Rgb& b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

inline uint8_t ClampedByte(double value) {
  return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

inline uint8_t LumaOf(const Rgb& c) { return ClampedByte(16 + (65.481 * c.r + 128.553 * c.g + 24.966 * c.b) / 255); }
inline uint8_t BlueDifferenceOf(const Rgb& c) {
  return ClampedByte(128 + (-37.797 * c.r - 74.203 * c.g + 112.0 * c.b) / 255);
}
inline uint8_t RedDifferenceOf(const Rgb& c) {
  return ClampedByte(128 + (112.0 * c.r - 93.786 * c.g - 18.214 * c.b) / 255);
}

inline Rgb RgbOf(uint8_t y, uint8_t u, uint8_t v) {
  const double luma = 1.164 * (y - 16);
  return {ClampedByte(luma + 1.596 * (v - 128)), ClampedByte(luma - 0.392 * (u - 128) - 0.813 * (v - 128)),
          ClampedByte(luma + 2.017 * (u - 128))};
}

// A width x height picture whose pixel (x, y) has colourAt(x, y); each
// chroma sample takes the colour of the top-left pixel of its 2 x 2 block.
inline I420Picture I420PictureOf(int width, int height, const std::function<Rgb(int x, int y)>& colourAt) {
  const size_t bytes = I420Picture::BytesFor(width, height);
  auto* block = static_cast<uint8_t*>(std::malloc(bytes));
  const PackedI420Layout layout = PackedI420Layout::Of(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Rgb c = colourAt(x, y);
      block[static_cast<size_t>(y) * width + x] = LumaOf(c);
      if (x % 2 != 0 || y % 2 != 0) continue;
      const size_t chroma = static_cast<size_t>(y / 2) * layout.chromaStride + x / 2;
      block[layout.u + chroma] = BlueDifferenceOf(c);
      block[layout.v + chroma] = RedDifferenceOf(c);
    }
  return I420Picture::Adopt(block, bytes, width, height);
}

// Four flat quadrants; the split lies at half the width and half the height.
struct Quadrants {
  Rgb topLeft, topRight, bottomLeft, bottomRight;

  Rgb At(int x, int y, int width, int height) const {
    if (y < height / 2) return x < width / 2 ? topLeft : topRight;
    return x < width / 2 ? bottomLeft : bottomRight;
  }
  I420Picture Picture(int width, int height) const {
    return I420PictureOf(width, height, [&](int x, int y) { return At(x, y, width, height); });
  }
};
