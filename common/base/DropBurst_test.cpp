#include "common/base/DropBurst.h"

#include <gtest/gtest.h>

namespace {

TEST(DropBurst, OneBurstPerRunOfDropsWithoutAQuietGap) {
  DropBurst burst;
  EXPECT_TRUE(burst.Count(100));
  for (int64_t second = 100; second < 130; ++second) EXPECT_FALSE(burst.Count(second)) << second;
  EXPECT_FALSE(burst.Count(138));  // 9 s of quiet: the same burst
  EXPECT_EQ(burst.PreviousBurstSize(), 0u);
  EXPECT_TRUE(burst.Count(148));  // 10 s of quiet: a new one
  EXPECT_EQ(burst.PreviousBurstSize(), 32u);
}

}  // namespace
