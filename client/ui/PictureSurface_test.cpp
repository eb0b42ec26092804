#include "client/ui/PictureSurface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "testsupport/media/video/TestI420Pictures.h"

namespace {

const Quadrants kColours{{200, 30, 10}, {20, 180, 240}, {250, 250, 40}, {60, 0, 130}};

Rgb ShownAt(const PictureSurface& surface, int x, int y) {
  const std::array<uint8_t, 3> rgb = surface.RgbAt(x, y);
  return {rgb[0], rgb[1], rgb[2]};
}

// A received picture once reached the window in 24 bits; from its planes it
// must show at the same size in the same colours, quadrant for quadrant.
TEST(PictureSurface, ADecodedPictureShowsAsItsTwentyFourBitFormShowed) {
  const I420Picture picture = kColours.Picture(640, 480);
  std::vector<uint8_t> bgr(640 * 480 * 3);
  ASSERT_TRUE(I420ToBGR24(picture.View(), bgr.data()));
  for (const auto& [width, height] : {std::pair{320, 240}, std::pair{512, 384}, std::pair{640, 480}}) {
    SCOPED_TRACE(testing::Message() << width << "x" << height);
    PictureSurface fromBgr;
    PictureSurface fromPlanes;
    ASSERT_TRUE(fromBgr.Show(bgr.data(), 640, 480, width, height));
    ASSERT_TRUE(fromPlanes.Show(picture.View(), width, height));
    EXPECT_EQ(fromPlanes.Width(), width);
    EXPECT_EQ(fromPlanes.Height(), height);
    int different = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        if (std::abs(2 * x + 1 - width) <= 2 || std::abs(2 * y + 1 - height) <= 2) continue;  // next to the split
        different += !Near(ShownAt(fromPlanes, x, y), ShownAt(fromBgr, x, y), 1);
      }
    EXPECT_EQ(different, 0);
  }
}

TEST(PictureSurface, AnEmptyPictureShowsNothingAndForgetsTheLastOne) {
  PictureSurface surface;
  ASSERT_TRUE(surface.Show(kColours.Picture(176, 144).View(), 176, 144));
  EXPECT_FALSE(surface.Show(I420View{}, 176, 144));
  EXPECT_TRUE(surface.Empty());
  ASSERT_TRUE(surface.Show(kColours.Picture(176, 144).View(), 176, 144));
  EXPECT_FALSE(surface.Show(kColours.Picture(176, 144).View(), 0, 144));
  EXPECT_TRUE(surface.Empty());
  EXPECT_EQ(ShownAt(surface, 0, 0), (Rgb{0, 0, 0}));
}

}  // namespace
