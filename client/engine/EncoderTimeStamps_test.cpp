#include "client/engine/EncoderTimeStamps.h"

#include <gtest/gtest.h>

namespace {

TEST(EncoderTimeStamps, NewFramesKeepTheirTimesRepeatsFollowThePassesAndNothingGoesBack) {
  const struct {
    const char* what;
    int64_t captureMs;
    int64_t passMs;
    int64_t stamp;
  } steps[] = {
      {"the first frame", 90000, 10, 90000},
      {"a new frame", 90033, 50, 90033},
      {"the same frame again", 90033, 110, 90093},
      {"and again", 90033, 170, 90153},
      {"a frame taken before the last repeat", 90140, 230, 90154},
      {"a repeat in the same millisecond", 90140, 230, 90155},
      {"a frame after the last stamp", 90200, 290, 90200},
  };
  EncoderTimeStamps stamps;
  for (const auto& step : steps) EXPECT_EQ(step.stamp, stamps.Stamp(step.captureMs, step.passMs)) << step.what;
}

}  // namespace
