#include <gtest/gtest.h>

#include <vector>

#include "client/ui/DrawPosition.h"
#include "media/video/SwapRB24.h"

namespace {

TEST(CentredDrawPosition, Table) {
  struct Case {
    int panelWidth, panelHeight, frameWidth, frameHeight, x, y;
  };
  for (const Case& c : {Case{400, 300, 352, 288, 24, 6}, Case{176, 144, 176, 144, 0, 0},
                        Case{200, 100, 176, 144, 12, -22}, Case{177, 145, 176, 144, 0, 0},
                        Case{176, 144, 177, 145, 0, 0}, Case{100, 100, 352, 288, -126, -94}}) {
    const DrawPosition position = CentredDrawPosition(c.panelWidth, c.panelHeight, c.frameWidth, c.frameHeight);
    EXPECT_EQ(position.x, c.x) << c.frameWidth << " in " << c.panelWidth;
    EXPECT_EQ(position.y, c.y) << c.frameHeight << " in " << c.panelHeight;
  }
}

TEST(SwapRB24, ExchangesTheOuterBytesOfEveryPixel) {
  const std::vector<uint8_t> source = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::vector<uint8_t> copy(source.size(), 0);
  SwapRB24(source.data(), 2, 2, copy.data());
  EXPECT_EQ(copy, (std::vector<uint8_t>{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}));

  std::vector<uint8_t> inPlace = source;
  SwapRB24(inPlace.data(), 4, 1, inPlace.data());
  EXPECT_EQ(inPlace, copy);
}

// Wide rows go through vector code and its tail: every pixel must still be
// exchanged, and nothing written past the picture.
TEST(SwapRB24, AWideFrameMatchesTheBytewiseExchange) {
  constexpr int kWidth = 67;
  constexpr int kHeight = 3;
  std::vector<uint8_t> source(kWidth * kHeight * 3);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + 1);
  std::vector<uint8_t> expected = source;
  for (size_t i = 0; i < expected.size(); i += 3) std::swap(expected[i], expected[i + 2]);
  expected.push_back(0xEE);
  std::vector<uint8_t> destination(source.size() + 1, 0xEE);
  SwapRB24(source.data(), kWidth, kHeight, destination.data());
  EXPECT_EQ(destination, expected);
}

TEST(SwapRB24, AnEmptyOrNegativeSizeWritesNothing) {
  const std::vector<uint8_t> source = {1, 2, 3};
  for (auto [width, height] : {std::pair{0, 5}, std::pair{1, 0}, std::pair{-1, 1}, std::pair{-1, -1}}) {
    std::vector<uint8_t> destination = {9, 9, 9};
    SwapRB24(source.data(), width, height, destination.data());
    EXPECT_EQ(destination, (std::vector<uint8_t>{9, 9, 9})) << width << "x" << height;
  }
}

}  // namespace
