#include "media/video/XRGB32Image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media/video/RGB24Image.h"
#include "media/video/SwapRB24.h"

namespace {

std::vector<uint8_t> Picture(int width, int height) {
  std::vector<uint8_t> bgr(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < bgr.size(); ++i) bgr[i] = static_cast<uint8_t>(i * 37 + i / 3);
  return bgr;
}

// The pixel at (x, y) of a 32-bit picture as red, green, blue.
std::vector<uint8_t> RgbAt(const std::vector<uint8_t>& xrgb, size_t stride, int x, int y) {
  uint32_t value = 0;
  std::memcpy(&value, &xrgb[y * stride + x * 4], 4);
  EXPECT_EQ(value >> 24, 0xFFu);
  return {uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

// The window once scaled the picture and then swapped red and blue into its
// own buffer; the one pass must show the very same pixels.
TEST(ScaleRGB24ToXRGB32, ShowsWhatScalingThenSwappingShowed) {
  struct Case {
    int sw, sh, dw, dh;
  };
  for (const Case& c : {Case{640, 480, 320, 240}, Case{640, 480, 512, 384}, Case{176, 144, 308, 252},
                        Case{640, 480, 176, 144}, Case{177, 145, 176, 144}, Case{3, 5, 7, 2}, Case{1, 1, 5, 3},
                        Case{641, 479, 33, 17}, Case{1920, 1080, 1280, 960}, Case{176, 144, 176, 144}}) {
    const std::vector<uint8_t> source = Picture(c.sw, c.sh);
    std::vector<uint8_t> scaled(static_cast<size_t>(c.dw) * c.dh * 3);
    ASSERT_TRUE(ScaleRGB24(source.data(), c.sw, c.sh, scaled.data(), c.dw, c.dh));
    std::vector<uint8_t> rgb(scaled.size());
    SwapRB24(scaled.data(), c.dw, c.dh, rgb.data());

    const size_t stride = static_cast<size_t>(c.dw) * 4 + 8;  // rows may be padded
    std::vector<uint8_t> shown(stride * c.dh, 0xEE);
    ASSERT_TRUE(ScaleRGB24ToXRGB32(source.data(), c.sw, c.sh, shown.data(), c.dw, c.dh, stride));
    for (int y = 0; y < c.dh; ++y) {
      for (int x = 0; x < c.dw; ++x) {
        const uint8_t* expected = &rgb[(static_cast<size_t>(y) * c.dw + x) * 3];
        ASSERT_EQ(RgbAt(shown, stride, x, y), std::vector<uint8_t>(expected, expected + 3))
            << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh << " at " << x << "," << y;
      }
      // The padding stays as it was.
      EXPECT_EQ(shown[y * stride + c.dw * 4], 0xEE);
    }
  }
}

TEST(ScaleRGB24ToXRGB32, RefusesWhatCannotBeWrittenAndWritesNothing) {
  const std::vector<uint8_t> source = Picture(4, 4);
  std::vector<uint8_t> shown(4 * 4 * 4, 0xEE);
  EXPECT_FALSE(ScaleRGB24ToXRGB32(nullptr, 4, 4, shown.data(), 4, 4, 16));
  EXPECT_FALSE(ScaleRGB24ToXRGB32(source.data(), 4, 4, nullptr, 4, 4, 16));
  EXPECT_FALSE(ScaleRGB24ToXRGB32(source.data(), 0, 4, shown.data(), 4, 4, 16));
  EXPECT_FALSE(ScaleRGB24ToXRGB32(source.data(), 4, 4, shown.data(), 4, -1, 16));
  EXPECT_FALSE(ScaleRGB24ToXRGB32(source.data(), 4, 4, shown.data(), 4, 4, 15));  // a row does not fit
  EXPECT_EQ(shown, std::vector<uint8_t>(shown.size(), 0xEE));
}

}  // namespace
