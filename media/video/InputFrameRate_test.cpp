#include "media/video/InputFrameRate.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr float kOpeningRate = 30.0f;

struct Told {
  size_t picture;  // index of the stamp after which the encoder is told
  float rate;
};

// The rates that the stamps make the encoder be told, in order.
std::vector<Told> RatesTold(const std::vector<int64_t>& stamps) {
  InputFrameRate rate(kOpeningRate, kOpeningRate);
  std::vector<Told> told;
  for (size_t i = 0; i < stamps.size(); ++i)
    if (rate.Add(stamps[i])) told.push_back({i, rate.Rate()});
  return told;
}

std::vector<int64_t> Every(int64_t intervalMs, int count, int64_t startMs = 0) {
  std::vector<int64_t> stamps;
  for (int i = 0; i < count; ++i) stamps.push_back(startMs + i * intervalMs);
  return stamps;
}

TEST(InputFrameRate, ASlowerCameraIsToldFromItsSecondPictureOnAndOnlyOnce) {
  const std::vector<Told> told = RatesTold(Every(60, 50));
  ASSERT_EQ(1u, told.size());
  EXPECT_EQ(1u, told[0].picture);
  EXPECT_NEAR(16.67f, told[0].rate, 0.01f);
}

TEST(InputFrameRate, StampsThatDoNotTellARateLeaveTheOpeningRate) {
  const struct {
    const char* what;
    std::vector<int64_t> stamps;
  } cases[] = {
      {"no times", std::vector<int64_t>(20, 0)},
      {"faster than the maximum", Every(10, 20)},
      {"the opening rate with jitter", {0, 30, 70, 100, 131, 170, 200, 229, 270, 300, 333}},
      {"pauses between pictures", Every(1500, 10)},
      {"going back", {1000, 900, 800, 700, 600}},
  };
  for (const auto& c : cases) EXPECT_TRUE(RatesTold(c.stamps).empty()) << c.what;
}

TEST(InputFrameRate, FollowsACameraThatSlowsDownAndNeverGoesBelowOne) {
  std::vector<int64_t> stamps = Every(60, 20);
  const std::vector<int64_t> slower = Every(1000, 12, stamps.back() + 1000);
  stamps.insert(stamps.end(), slower.begin(), slower.end());
  const std::vector<Told> told = RatesTold(stamps);
  ASSERT_GE(told.size(), 2u);
  EXPECT_NEAR(16.67f, told.front().rate, 0.01f);
  EXPECT_FLOAT_EQ(InputFrameRate::kMinimumRate, told.back().rate);
  for (size_t i = 1; i < told.size(); ++i) EXPECT_LT(told[i].rate, told[i - 1].rate);
}

// After a pause the measurement starts again: the pause is no interval.
TEST(InputFrameRate, APauseStartsTheMeasurementAfresh) {
  std::vector<int64_t> stamps = Every(60, 10);
  const std::vector<int64_t> resumed = Every(100, 10, stamps.back() + 5000);
  stamps.insert(stamps.end(), resumed.begin(), resumed.end());
  const std::vector<Told> told = RatesTold(stamps);
  ASSERT_EQ(2u, told.size());
  EXPECT_EQ(11u, told[1].picture);
  EXPECT_NEAR(10.0f, told[1].rate, 0.01f);
}

}  // namespace
