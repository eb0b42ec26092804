#include "agent/records/TextTries.h"

#include <gtest/gtest.h>

namespace {

// A forger who tries a one-character text a thousand times a second for an
// hour is looked at a burst's worth and then once each 16 s: about 229 tries, at
// 1 in 669 each a third of a success an hour.
TEST(TextTries, AForgerGetsItsBurstThenOneTryEachSixteenSeconds) {
  TextTries tries;
  const double weight = TextTries::WeightOf(2);
  ASSERT_DOUBLE_EQ(weight, 1.0);
  int lookedAt = 0;
  for (int64_t nowMs = 0; nowMs < 3'600'000; ++nowMs) {
    if (!tries.Allows(weight, nowMs)) continue;
    ++lookedAt;
    tries.Charge(weight, nowMs);
  }
  EXPECT_NEAR(lookedAt, 4 + 3600 / 16, 1);
}

// Texts that no forger meets weigh nothing; a longer short text weighs its
// chance, so that it still passes while one-character forgeries spend the
// tries, soon after each one earned back.
TEST(TextTries, ATextWeighsItsChance) {
  EXPECT_EQ(TextTries::WeightOf(1), 0.0) << "an empty text is no text";
  EXPECT_EQ(TextTries::WeightOf(40), 0.0);
  const double diskFull = TextTries::WeightOf(10);
  EXPECT_GT(diskFull, 0.0);
  EXPECT_LT(diskFull, 0.01);

  TextTries tries;
  for (int i = 0; i < 4; ++i) tries.Charge(1.0, 0);
  EXPECT_FALSE(tries.Allows(diskFull, 0));
  EXPECT_FALSE(tries.Allows(1.0, 1000));
  EXPECT_TRUE(tries.Allows(diskFull, 1000));
  EXPECT_TRUE(tries.Allows(0.0, 0));
  EXPECT_EQ(tries.Charged(), 4u);
}

}  // namespace
