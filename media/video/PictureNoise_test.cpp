#include "media/video/PictureNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr size_t kBytes = 640 * 480 * 3;

std::vector<uint8_t> Noisy(PictureNoise& noise, uint8_t level) {
  std::vector<uint8_t> picture(kBytes, level);
  noise.AddTo(picture.data(), picture.size());
  return picture;
}

TEST(PictureNoise, MidGreyGetsNoiseOfTheStrengthAroundIt) {
  PictureNoise noise(5);
  const std::vector<uint8_t> picture = Noisy(noise, 128);
  double sum = 0;
  double squares = 0;
  for (uint8_t byte : picture) {
    sum += byte - 128;
    squares += (byte - 128) * (byte - 128);
  }
  const double mean = sum / picture.size();
  const double deviation = std::sqrt(squares / picture.size() - mean * mean);
  EXPECT_NEAR(0.0, mean, 0.1);
  EXPECT_NEAR(14.1, deviation, 0.3);
  EXPECT_EQ(128 - PictureNoise::kStrength, *std::min_element(picture.begin(), picture.end()));
  EXPECT_EQ(128 + PictureNoise::kStrength, *std::max_element(picture.begin(), picture.end()));
}

TEST(PictureNoise, EveryPictureGetsNewNoiseAndASeedGivesTheSameSequence) {
  PictureNoise first(7);
  PictureNoise again(7);
  PictureNoise other(8);
  const std::vector<uint8_t> one = Noisy(first, 128);
  EXPECT_NE(one, Noisy(first, 128));
  EXPECT_EQ(one, Noisy(again, 128));
  EXPECT_NE(one, Noisy(other, 128));
}

TEST(PictureNoise, LevelsNearTheEndsAreClampedNotWrapped) {
  PictureNoise noise(9);
  const std::vector<uint8_t> dark = Noisy(noise, 3);
  const std::vector<uint8_t> bright = Noisy(noise, 250);
  EXPECT_EQ(0, *std::min_element(dark.begin(), dark.end()));
  EXPECT_EQ(3 + PictureNoise::kStrength, *std::max_element(dark.begin(), dark.end()));
  EXPECT_EQ(255, *std::max_element(bright.begin(), bright.end()));
  EXPECT_EQ(250 - PictureNoise::kStrength, *std::min_element(bright.begin(), bright.end()));
}

}  // namespace
