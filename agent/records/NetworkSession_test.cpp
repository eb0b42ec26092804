#include "agent/records/NetworkSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "agent/records/RequestInfos.h"
#include "common/base/Base64.h"

namespace {

std::string Base64Of(size_t count, uint8_t first) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  std::string text;
  Base64EncodeToString(bytes.data(), static_cast<int>(count), text);
  return text;
}

RequestInfos Exchange(const std::string& suite, size_t keyLength, size_t ivLength) {
  RequestInfos exchange;
  exchange.suite = suite;
  exchange.KeyText = keyLength > 0 ? Base64Of(keyLength, 0x00) : "";
  exchange.IVText = ivLength > 0 ? Base64Of(ivLength, 0xa0) : "";
  return exchange;
}

TEST(NetworkSession, InitAcceptsOnlyA16ByteKeyAndVectorUnderAes128CounterBetweenTwoUsers) {
  struct Case {
    const char* what;
    RequestInfos exchange;
    uint32_t own;
    uint32_t peer;
    bool ready;
  };
  const Case cases[] = {
      {"valid", Exchange("AES-CTR-128", 16, 16), 5, 9, true},
      {"32-byte key", Exchange("AES-CTR-128", 32, 16), 5, 9, false},
      {"8-byte vector", Exchange("AES-CTR-128", 16, 8), 5, 9, false},
      {"no key", Exchange("AES-CTR-128", 0, 16), 5, 9, false},
      {"256-bit suite", Exchange("AES-CTR-256", 16, 16), 5, 9, false},
      {"suite in lower case", Exchange("aes-ctr-128", 16, 16), 5, 9, false},
      {"equal user ids", Exchange("AES-CTR-128", 16, 16), 7, 7, false},
  };
  for (const Case& c : cases) {
    NetworkSession session(1);
    EXPECT_EQ(session.Init(c.exchange, c.own, c.peer), c.ready) << c.what;
    EXPECT_EQ(session.GetSuiteName(), c.ready ? "AES-CTR-128" : "") << c.what;
    std::vector<uint8_t> output(17, 0xEE);
    const std::vector<uint8_t> input(17, 0x41);
    EXPECT_EQ(session.Crypt(input.data(), 5, 17, output.data()), c.ready) << c.what;
    if (!c.ready) {
      EXPECT_EQ(output, std::vector<uint8_t>(17, 0xEE)) << c.what;
      EXPECT_FALSE(session.key) << c.what;
      EXPECT_FALSE(session.iv) << c.what;
    }
  }
}

TEST(NetworkSession, EncryptsWithTheDesignsCounterBlock) {
  NetworkSession session(1);
  ASSERT_TRUE(session.Init(Exchange("AES-CTR-128", 16, 16), 1, 2));
  const std::string text = "ABCDEFGHIJKLMNOPQ";
  std::vector<uint8_t> output(text.size());
  ASSERT_TRUE(session.Crypt(reinterpret_cast<const uint8_t*>(text.data()), 5, text.size(), output.data()));
  std::string hex;
  for (uint8_t byte : output) hex += "0123456789abcdef"[byte >> 4], hex += "0123456789abcdef"[byte & 15];
  EXPECT_EQ(hex, "9306be6507565219fa925c1babf64e532f");
  session.Release();
  EXPECT_FALSE(session.Crypt(output.data(), 5, output.size(), output.data()));
  EXPECT_EQ(session.GetSuiteName(), "");
}

// The side with the lower id takes even numbers, the other odd ones; numbers
// only grow, and a proposal is taken when it fits or moves up to the next
// own number above it.
TEST(NetworkSession, MessageNumbersKeepTheirParityAndOnlyGrow) {
  struct Step {
    uint32_t proposed;
    uint32_t expected;
  };
  struct Case {
    uint32_t own;
    uint32_t peer;
    uint32_t startHighest;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {5, 9, 0, {{0, 2}, {2, 4}, {10, 10}, {7, 12}, {13, 14}, {100, 100}, {50, 102}, {201, 202}}},
      {9, 5, 0, {{0, 1}, {1, 3}, {7, 7}, {8, 9}, {0xFFFFFFFFu, 11}}},
      {5, 9, 0xFFFFFFFCu, {{0, 0xFFFFFFFEu}, {0, 0}, {0xFFFFFFFEu, 0}}},
      {9, 5, 0xFFFFFFFBu, {{0xFFFFFFFFu, 0xFFFFFFFDu}, {0, 0}}},
  };
  for (const Case& c : cases) {
    NetworkSession session(1);
    ASSERT_TRUE(session.Init(Exchange("AES-CTR-128", 16, 16), c.own, c.peer));
    session.highestOwnMessageNumber = c.startHighest;
    for (const Step& step : c.steps) {
      EXPECT_EQ(session.NextMessageNumber(step.proposed), step.expected)
          << "own " << c.own << " proposed " << step.proposed;
    }
  }
}

TEST(NetworkSession, BothSidesEncryptUnderOneKeyWithoutSharingANumber) {
  NetworkSession low(1);
  NetworkSession high(1);
  ASSERT_TRUE(low.Init(Exchange("AES-CTR-128", 16, 16), 100, 200));
  ASSERT_TRUE(high.Init(Exchange("AES-CTR-128", 16, 16), 200, 100));
  std::vector<uint32_t> used;
  for (uint32_t proposal = 1; proposal <= 50; ++proposal) {
    used.push_back(low.NextMessageNumber(proposal));
    used.push_back(high.NextMessageNumber(proposal));
  }
  std::sort(used.begin(), used.end());
  EXPECT_EQ(std::adjacent_find(used.begin(), used.end()), used.end());

  const std::string text = "from low to high";
  std::vector<uint8_t> buffer(text.begin(), text.end());
  const uint32_t number = low.NextMessageNumber(0);
  ASSERT_TRUE(low.Crypt(buffer.data(), number, buffer.size(), buffer.data()));
  ASSERT_TRUE(high.Crypt(buffer.data(), number, buffer.size(), buffer.data()));
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), text);
}

TEST(NetworkSession, TimeLeftAndExpiry) {
  NetworkSession session(1);
  session.timeLimitStart = 1000;
  struct Case {
    uint32_t timeLeft;
    int64_t now;
    uint32_t expected;
  };
  for (const Case& c : {Case{600, 1100, 500}, Case{600, 1700, 0}, Case{600, 1600, 0}, Case{600, 1599, 1},
                        Case{0, 1000, 0}, Case{0, 1100, 0}}) {
    session.TimeLeft = c.timeLeft;
    EXPECT_EQ(session.GetTimeLeftAt(c.now), c.expected) << c.timeLeft << " at " << c.now;
  }
  session.activityMs = 1000000;
  EXPECT_FALSE(session.IsExpiredAt(1030000));
  EXPECT_TRUE(session.IsExpiredAt(1030001));
}

}  // namespace
