#include "common/crypto/Cryptographer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Cryptographer, RetriesAFailingGeneratorAndGivesUpAfterAHundredMoreAttempts) {
  struct Case {
    int failuresBeforeSuccess;
    bool result;
    int attempts;
  };
  for (const Case& c : {Case{0, true, 1}, Case{3, true, 4}, Case{100, true, 101}, Case{1000, false, 101}}) {
    int attempts = 0;
    int pauses = 0;
    uint8_t buffer[4] = {};
    const bool result = Cryptographer::FillWithRetries(
        [&](uint8_t*, size_t) { return ++attempts > c.failuresBeforeSuccess; }, [&] { ++pauses; }, buffer, 4);
    EXPECT_EQ(result, c.result) << c.failuresBeforeSuccess;
    EXPECT_EQ(attempts, c.attempts) << c.failuresBeforeSuccess;
    EXPECT_EQ(pauses, c.attempts - 1) << c.failuresBeforeSuccess;
  }
}

TEST(Cryptographer, FillsFromTheSecureGenerator) {
  EXPECT_FALSE(Cryptographer::GenerateRandBytes(nullptr, 16));
  std::vector<uint8_t> first(32, 0);
  std::vector<uint8_t> second(32, 0);
  ASSERT_TRUE(Cryptographer::GenerateRandBytes(first.data(), first.size()));
  ASSERT_TRUE(Cryptographer::GenerateRandBytes(second.data(), second.size()));
  EXPECT_NE(first, second);
  EXPECT_NE(first, std::vector<uint8_t>(32, 0));
}

}  // namespace
