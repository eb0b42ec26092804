#include "media/ilbc/PcmSample.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(PcmSample, ClampsAndTruncates) {
  struct Case {
    float value;
    int16_t sample;
  };
  const Case cases[] = {{40000.0f, 32767},
                        {-40000.0f, -32768},
                        {1.9f, 1},
                        {-1.9f, -1},
                        {32767.9f, 32767},
                        {-32768.5f, -32768},
                        {std::numeric_limits<float>::quiet_NaN(), 0},
                        {std::numeric_limits<float>::infinity(), 32767}};
  for (const Case& c : cases) EXPECT_EQ(c.sample, ilbc::ToPcmSample(c.value)) << c.value;
}

}  // namespace
