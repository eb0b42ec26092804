#include "client/engine/BusyAnswerLimit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Per destination once in 1 s, in all 2 at once and 2 a second.
constexpr BusyAnswerLimit::Limits kSmall = {1000, 2, 2};

struct Step {
  int64_t advanceMs;
  const char* destination;
  bool deserves;  // the invitation is in envelope form
  bool answered;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};

const Case kCases[] = {
    {"one destination once an interval",
     {{0, "a", true, true}, {0, "a", true, false}, {999, "a", true, false}, {1, "a", true, true}}},
    {"all destinations together within the total",
     {{0, "a", true, true},
      {0, "b", true, true},
      {0, "c", true, false},
      {499, "c", true, false},
      {1, "c", true, true},
      {0, "d", true, false}}},
    {"what is no envelope draws nothing and spends nothing",
     {{0, "a", false, false}, {0, "b", false, false}, {0, "a", true, true}, {0, "b", true, true}}},
    {"a spoofed flood of destinations draws the total and no more",
     {{0, "a", true, true},
      {0, "b", true, true},
      {100, "c", true, false},
      {100, "d", true, false},
      {100, "e", true, false},
      {200, "f", true, true},
      {0, "g", true, false}}},
};

TEST(BusyAnswerLimit, AnswersEachDestinationRarelyAndAllOfThemWithinATotal) {
  for (const Case& c : kCases) {
    BusyAnswerLimit limit(kSmall);
    int64_t now = 5000;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      now += step.advanceMs;
      bool looked = false;
      const bool answered = limit.Allow(step.destination, now, [&] {
        looked = true;
        return step.deserves;
      });
      EXPECT_EQ(answered, step.answered) << c.name << ", step " << i;
      if (answered) EXPECT_TRUE(looked) << c.name << ", step " << i;
    }
  }
}

TEST(BusyAnswerLimit, BeyondTheLimitsTheInvitationIsNotEvenLookedAt) {
  BusyAnswerLimit limit(kSmall);
  int looks = 0;
  const auto look = [&looks] {
    ++looks;
    return true;
  };
  for (int i = 0; i < 1000; ++i) limit.Allow("10.0.0." + std::to_string(i % 250) + ":5000", 0, look);
  EXPECT_EQ(looks, 2);
}

}  // namespace
