#include "agent/RefusalCooling.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char* const kForger = "10.0.0.2";
constexpr uint16_t kPort = 40000;

// Counts `count` refusals from the forger's endpoint, `spacingMs` apart from
// `startMs`; how many of them started a cooling time.
int Refuse(RefusalCooling& cooling, int count, int64_t startMs, int64_t spacingMs) {
  int starts = 0;
  for (int i = 0; i < count; ++i) starts += cooling.CountRefusal(kForger, kPort, startMs + i * spacingMs) ? 1 : 0;
  return starts;
}

}  // namespace

TEST(RefusalCooling, ABurstWithinASecondCoolsItsEndpointForTheCoolingTime) {
  struct Case {
    const char* what;
    int refusals;
    int64_t spacingMs;
    bool cools;
  };
  const Case cases[] = {
      {"one short of a burst", RefusalCooling::kBurstRefusals - 1, 10, false},
      {"a burst", RefusalCooling::kBurstRefusals, 10, true},
      {"as many, spread over more than a second", RefusalCooling::kBurstRefusals, 70, false},
      {"a long flood starts one cooling time", 1000, 1, true},
  };
  for (const Case& c : cases) {
    RefusalCooling cooling;
    const int starts = Refuse(cooling, c.refusals, 1000, c.spacingMs);
    EXPECT_EQ(starts, c.cools ? 1 : 0) << c.what;
    const int64_t last = 1000 + (c.refusals - 1) * c.spacingMs;
    EXPECT_EQ(cooling.IsCooling(kForger, kPort, last), c.cools) << c.what;
    EXPECT_FALSE(cooling.IsCooling(kForger, kPort + 1, last)) << "another port of the address: " << c.what;
  }
}

TEST(RefusalCooling, TheCoolingTimeEndsAndAnotherBurstStartsAnother) {
  RefusalCooling cooling;
  ASSERT_EQ(Refuse(cooling, RefusalCooling::kBurstRefusals, 0, 1), 1);
  const int64_t started = RefusalCooling::kBurstRefusals - 1;
  EXPECT_TRUE(cooling.IsCooling(kForger, kPort, started + RefusalCooling::kCoolingMs - 1));
  EXPECT_FALSE(cooling.IsCooling(kForger, kPort, started + RefusalCooling::kCoolingMs));
  EXPECT_EQ(Refuse(cooling, RefusalCooling::kBurstRefusals, started + RefusalCooling::kCoolingMs, 1), 1);
}

TEST(RefusalCooling, SpoofedSourcesStayBoundedAndDoNotEndACoolingTime) {
  RefusalCooling cooling;
  ASSERT_EQ(Refuse(cooling, RefusalCooling::kBurstRefusals, 0, 0), 1);
  // 100,000 addresses with one refusal each, all within the same second.
  for (uint32_t i = 0; i < 100000; ++i) {
    const std::string spoofed = "10." + std::to_string(i >> 16 & 255) + "." + std::to_string(i >> 8 & 255) + "." +
                                std::to_string(i & 255);
    EXPECT_FALSE(cooling.CountRefusal(spoofed, kPort, static_cast<int64_t>(i % 900)));
    ASSERT_LE(cooling.TrackedEndpoints(), RefusalCooling::kMaxEndpoints);
  }
  EXPECT_TRUE(cooling.IsCooling(kForger, kPort, 900));
}
