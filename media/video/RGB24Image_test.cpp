#include "media/video/RGB24Image.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Pixel p of a w-wide image made by Numbered(): (p, p + 100, p + 200) mod 256.
std::vector<uint8_t> Numbered(int width, int height) {
  std::vector<uint8_t> image;
  for (int p = 0; p < width * height; ++p)
    for (int channel = 0; channel < 3; ++channel) image.push_back(static_cast<uint8_t>(p + 100 * channel));
  return image;
}

TEST(ScaleRGB24, DoublingRepeatsEachPixelInATwoByTwoBlock) {
  const std::vector<uint8_t> source = Numbered(2, 2);
  std::vector<uint8_t> destination(4 * 4 * 3);
  ASSERT_TRUE(ScaleRGB24(source.data(), 2, 2, destination.data(), 4, 4));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      for (int channel = 0; channel < 3; ++channel)
        EXPECT_EQ(source[((y / 2) * 2 + x / 2) * 3 + channel], destination[(y * 4 + x) * 3 + channel])
            << x << "," << y;
}

TEST(ScaleRGB24, HalvingTakesEveryOtherPixel) {
  const std::vector<uint8_t> source = Numbered(4, 4);
  std::vector<uint8_t> destination(2 * 2 * 3);
  ASSERT_TRUE(ScaleRGB24(source.data(), 4, 4, destination.data(), 2, 2));
  const int taken[] = {0, 2, 8, 10};
  for (int p = 0; p < 4; ++p) EXPECT_EQ(static_cast<uint8_t>(taken[p]), destination[p * 3]) << p;
}

// Each destination pixel is the source pixel at its position divided by the
// ratio destination / source (in double precision, the integer part, so that
// pictures scale as they always have), for shrinking, enlarging and odd sizes.
TEST(ScaleRGB24, EveryPixelIsItsNearestSourcePixel) {
  struct Case {
    int sw, sh, dw, dh;
  };
  for (const Case& c : {Case{640, 480, 176, 144}, Case{176, 144, 352, 288}, Case{7, 5, 3, 11}, Case{3, 3, 3, 3}}) {
    std::vector<uint8_t> source(static_cast<size_t>(c.sw) * c.sh * 3);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 31 + i / 7);
    std::vector<uint8_t> destination(static_cast<size_t>(c.dw) * c.dh * 3);
    ASSERT_TRUE(ScaleRGB24(source.data(), c.sw, c.sh, destination.data(), c.dw, c.dh));
    for (int y = 0; y < c.dh; ++y) {
      for (int x = 0; x < c.dw; ++x) {
        const int sx = static_cast<int>(x / (static_cast<double>(c.dw) / c.sw));
        const int sy = static_cast<int>(y / (static_cast<double>(c.dh) / c.sh));
        for (int k = 0; k < 3; ++k)
          ASSERT_EQ(destination[(y * c.dw + x) * 3 + k], source[(sy * c.sw + sx) * 3 + k])
              << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " at " << x << "," << y;
      }
    }
  }
}

TEST(ScaleRGB24Region, DrawsOnlyInsideItsRectangle) {
  const std::vector<uint8_t> source = Numbered(1, 1);
  std::vector<uint8_t> destination(5 * 4 * 3, 0xEE);
  ASSERT_TRUE(ScaleRGB24Region(source.data(), 1, 1, destination.data(), 2, 3, 5, 4, 3, 1));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      const bool inside = x >= 3 && y >= 1;
      EXPECT_EQ(inside ? source[0] : 0xEE, destination[(y * 5 + x) * 3]) << x << "," << y;
    }
}

TEST(ScaleRGB24Region, ARegionThatDoesNotFitChangesNothing) {
  const std::vector<uint8_t> source = Numbered(2, 2);
  const struct {
    int rw, rh, x0, y0;
  } cases[] = {{2, 2, -1, 0}, {2, 2, 0, -1}, {3, 2, 2, 0}, {2, 3, 0, 2}, {0, 2, 0, 0},
               {2, 0, 0, 0},  {-2, 2, 0, 0}, {2, 2, 2147483647, 0}};
  for (const auto& c : cases) {
    std::vector<uint8_t> destination(4 * 4 * 3, 0xEE);
    EXPECT_FALSE(ScaleRGB24Region(source.data(), 2, 2, destination.data(), c.rw, c.rh, 4, 4, c.x0, c.y0))
        << c.rw << " x " << c.rh << " at " << c.x0 << "," << c.y0;
    for (uint8_t byte : destination) ASSERT_EQ(0xEE, byte);
  }
  std::vector<uint8_t> destination(4 * 4 * 3, 0xEE);
  EXPECT_FALSE(ScaleRGB24(nullptr, 2, 2, destination.data(), 4, 4));
  EXPECT_FALSE(ScaleRGB24(source.data(), 0, 2, destination.data(), 4, 4));
  EXPECT_FALSE(ScaleRGB24(source.data(), 2, 2, nullptr, 4, 4));
}

TEST(CopyRGB24, CopiesWidthTimesHeightTimesThreeBytes) {
  const std::vector<uint8_t> source = Numbered(3, 2);
  std::vector<uint8_t> destination(3 * 2 * 3 + 1, 0xEE);
  ASSERT_TRUE(CopyRGB24(source.data(), 3, 2, destination.data()));
  EXPECT_TRUE(std::equal(source.begin(), source.end(), destination.begin()));
  EXPECT_EQ(0xEE, destination.back());
  EXPECT_FALSE(CopyRGB24(nullptr, 3, 2, destination.data()));
}

}  // namespace
