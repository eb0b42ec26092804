#include "media/video/I420ToXRGB32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "testsupport/media/video/TestI420Pictures.h"

namespace {

const Quadrants kColours{{200, 30, 10}, {20, 180, 240}, {250, 250, 40}, {60, 0, 130}};

// The pixel at (x, y) of a 32-bit picture, whose top byte must be opaque.
Rgb ShownAt(const std::vector<uint8_t>& xrgb, size_t stride, int x, int y) {
  uint32_t value = 0;
  std::memcpy(&value, &xrgb[y * stride + x * 4], 4);
  EXPECT_EQ(value >> 24, 0xFFu) << x << "," << y;
  return {uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

// Sizes of the window's fitting rules: the same size (converted only),
// halved, to other 4:3 and 11:9 heights, enlarged. One writer serves them all,
// as one window's does from picture to picture. The quadrants land where
// they lie in the source, give or take the pixel next to the split, in their
// own colours.
TEST(I420ToXRGB32, ShowsEachQuadrantWhereItLiesInItsColours) {
  struct Case {
    int sw, sh, dw, dh;
  };
  I420ToXRGB32 writer;
  for (const Case& c : {Case{640, 480, 640, 480}, Case{640, 480, 320, 240}, Case{640, 480, 512, 384},
                        Case{176, 144, 352, 288}, Case{176, 144, 308, 252}, Case{704, 576, 176, 144},
                        Case{128, 96, 320, 240}, Case{640, 480, 320, 240}}) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh);
    const I420Picture picture = kColours.Picture(c.sw, c.sh);
    const size_t stride = static_cast<size_t>(c.dw) * 4 + 8;  // rows may be padded
    std::vector<uint8_t> shown(stride * c.dh, 0xEE);
    ASSERT_TRUE(writer.Write(picture.View(), shown.data(), c.dw, c.dh, stride));
    int wrong = 0;
    for (int y = 0; y < c.dh; ++y) {
      for (int x = 0; x < c.dw; ++x) {
        if (std::abs(2 * x + 1 - c.dw) <= 2 || std::abs(2 * y + 1 - c.dh) <= 2) continue;  // next to the split
        wrong += !Near(ShownAt(shown, stride, x, y), kColours.At(x, y, c.dw, c.dh), 3);
      }
      EXPECT_EQ(shown[y * stride + c.dw * 4], 0xEE);  // the padding stays as it was
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(Near(ShownAt(shown, stride, 0, 0), kColours.topLeft, 3));
    EXPECT_TRUE(Near(ShownAt(shown, stride, c.dw - 1, c.dh - 1), kColours.bottomRight, 3));
  }
}

TEST(I420ToXRGB32, RefusesWhatCannotBeWrittenAndWritesNothing) {
  const I420Picture picture = kColours.Picture(4, 4);
  std::vector<uint8_t> shown(4 * 4 * 4, 0xEE);
  I420ToXRGB32 writer;
  EXPECT_FALSE(writer.Write(I420View{}, shown.data(), 4, 4, 16));
  EXPECT_FALSE(writer.Write(picture.View(), nullptr, 4, 4, 16));
  EXPECT_FALSE(writer.Write(picture.View(), shown.data(), 0, 4, 16));
  EXPECT_FALSE(writer.Write(picture.View(), shown.data(), 4, -1, 16));
  EXPECT_FALSE(writer.Write(picture.View(), shown.data(), 4, 4, 15));  // a row does not fit
  EXPECT_FALSE(writer.Write(picture.View(), shown.data(), 2, 2, 7));
  EXPECT_EQ(shown, std::vector<uint8_t>(shown.size(), 0xEE));
}

}  // namespace
