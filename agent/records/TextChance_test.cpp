#include "agent/records/TextChance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

// Every string of up to three bytes: the form's count and the chance that
// the odds are written from are one and the same.
TEST(TextChance, TheChanceIsTheShareOfShortStringsThatAreTexts) {
  for (size_t length = 1; length <= 3; ++length) {
    const uint64_t all = uint64_t{1} << (8 * length);
    uint64_t texts = 0;
    uint8_t bytes[3];
    for (uint64_t value = 0; value < all; ++value) {
      for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
      texts += IsSentText(bytes, length) ? 1 : 0;
    }
    EXPECT_DOUBLE_EQ(ChanceOfRandomText(length), static_cast<double>(texts) / static_cast<double>(all)) << length;
  }
  EXPECT_DOUBLE_EQ(ChanceOfRandomText(2), 98.0 / 65536);
}

TEST(TextChance, FallsAboutOneBitAByteAndIsNegligibleFromThirtyBytes) {
  for (size_t length = 3; length < 64; ++length) {
    const double bits = std::log2(ChanceOfRandomText(length - 1) / ChanceOfRandomText(length));
    EXPECT_GT(bits, 1.0) << length;
    EXPECT_LT(bits, 1.5) << length;
  }
  EXPECT_GE(ChanceOfRandomText(29), kNegligibleTextChance);
  EXPECT_LT(ChanceOfRandomText(30), kNegligibleTextChance);
}

}  // namespace
