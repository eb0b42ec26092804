#include "media/video/I420Picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "testsupport/media/video/TestI420Pictures.h"

namespace {

TEST(I420Picture, PackedSizesRoundTheChromaPlanesUp) {
  struct Case {
    int width, height;
    size_t bytes, u, v;
  };
  for (const Case& c : {Case{640, 480, 460800, 307200, 384000}, Case{5, 3, 27, 15, 21}, Case{1, 1, 3, 1, 2},
                        Case{0, 4, 0, 0, 0}, Case{4, -2, 0, 0, 0}}) {
    EXPECT_EQ(I420Picture::BytesFor(c.width, c.height), c.bytes) << c.width << "x" << c.height;
    if (c.bytes == 0) continue;
    const PackedI420Layout layout = PackedI420Layout::Of(c.width, c.height);
    EXPECT_EQ(layout.u, c.u);
    EXPECT_EQ(layout.v, c.v);
  }
}

// The decoder's planes have rows longer than the picture; the copy keeps the
// picture alone, packed, and nothing of the planes it was made from.
TEST(I420Picture, ACopyOfWidePlanesHoldsThePictureAlonePacked) {
  constexpr int kWidth = 5;
  constexpr int kHeight = 3;
  constexpr int kYStride = 8;
  constexpr int kChromaStride = 6;
  std::vector<uint8_t> y(kYStride * kHeight, 0xEE);
  std::vector<uint8_t> u(kChromaStride * 2, 0xEE);
  std::vector<uint8_t> v(kChromaStride * 2, 0xEE);
  for (int row = 0; row < kHeight; ++row)
    for (int x = 0; x < kWidth; ++x) y[row * kYStride + x] = static_cast<uint8_t>(10 * row + x);
  for (int row = 0; row < 2; ++row)
    for (int x = 0; x < 3; ++x) {
      u[row * kChromaStride + x] = static_cast<uint8_t>(100 + 10 * row + x);
      v[row * kChromaStride + x] = static_cast<uint8_t>(200 + 10 * row + x);
    }
  const I420View planes{y.data(), u.data(), v.data(), kYStride, kChromaStride, kChromaStride, kWidth, kHeight};

  I420Picture copy = I420Picture::CopyOf(planes);
  ASSERT_FALSE(copy.Empty());
  std::fill(y.begin(), y.end(), 0);  // the planes are the decoder's to overwrite
  const I420View view = copy.View();
  EXPECT_EQ(view.yStride, kWidth);
  EXPECT_EQ(view.uStride, 3);
  EXPECT_EQ(view.vStride, 3);
  const std::vector<uint8_t> packed(view.y, view.y + copy.Bytes());
  EXPECT_EQ(packed, (std::vector<uint8_t>{0,   1,   2,   3,   4,   10,  11,  12,  13,  14,  20,  21,  22,  23,
                                          24,  100, 101, 102, 110, 111, 112, 200, 201, 202, 210, 211, 212}));

  I420View missing = planes;
  missing.v = nullptr;
  EXPECT_TRUE(I420Picture::CopyOf(missing).Empty());
  missing = planes;
  missing.height = 0;
  EXPECT_TRUE(I420Picture::CopyOf(missing).Empty());
}

// The block crosses threads in a record: released, it is the holder's; adopted
// back, the picture's. A block of the wrong length is freed, never shown
// (the leak check of the sanitizer run sees one that is not).
TEST(I420Picture, ABlockGoesOutByReleaseAndComesBackByAdoptionOfItsLength) {
  const Quadrants colours{{200, 30, 10}, {20, 180, 240}, {250, 250, 40}, {60, 0, 130}};
  I420Picture picture = colours.Picture(6, 4);
  const size_t bytes = picture.Bytes();
  const std::vector<uint8_t> before(picture.View().y, picture.View().y + bytes);
  uint8_t* block = picture.Release();
  EXPECT_TRUE(picture.Empty());
  EXPECT_EQ(picture.View().y, nullptr);

  const I420Picture adopted = I420Picture::Adopt(block, bytes, 6, 4);
  ASSERT_FALSE(adopted.Empty());
  EXPECT_EQ(adopted.View().y, block);
  EXPECT_EQ(std::vector<uint8_t>(block, block + bytes), before);

  for (const size_t wrong : {bytes - 1, bytes + 1, size_t{0}}) {
    auto* other = static_cast<uint8_t*>(std::malloc(bytes + 1));
    EXPECT_TRUE(I420Picture::Adopt(other, wrong, 6, 4).Empty()) << wrong;
  }
  EXPECT_TRUE(I420Picture::Adopt(nullptr, bytes, 6, 4).Empty());
}

TEST(I420ToBGR24, GivesTheColoursOfTheStudioRangeFormulas) {
  const Quadrants colours{{200, 30, 10}, {20, 180, 240}, {250, 250, 40}, {60, 0, 130}};
  const I420Picture picture = colours.Picture(8, 8);
  std::vector<uint8_t> bgr(8 * 8 * 3 + 1, 0xEE);
  ASSERT_TRUE(I420ToBGR24(picture.View(), bgr.data()));
  EXPECT_EQ(bgr.back(), 0xEE);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const uint8_t* pixel = &bgr[(y * 8 + x) * 3];
      const Rgb shown{pixel[2], pixel[1], pixel[0]};
      EXPECT_TRUE(Near(shown, colours.At(x, y, 8, 8), 3)) << shown << " at " << x << "," << y;
    }

  EXPECT_FALSE(I420ToBGR24(I420View{}, bgr.data()));
  EXPECT_FALSE(I420ToBGR24(picture.View(), nullptr));
}

TEST(I420Picture, BlackShowsBlack) {
  const I420Picture black = I420Picture::Black(6, 4);
  std::vector<uint8_t> bgr(6 * 4 * 3, 0xEE);
  ASSERT_TRUE(I420ToBGR24(black.View(), bgr.data()));
  EXPECT_EQ(bgr, std::vector<uint8_t>(bgr.size(), 0));
  EXPECT_TRUE(I420Picture::Black(0, 4).Empty());
}

}  // namespace
