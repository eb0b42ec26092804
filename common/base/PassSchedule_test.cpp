#include "common/base/PassSchedule.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using std::chrono::milliseconds;
constexpr int64_t kNow = 1700000000;
constexpr int64_t kLag = PassSchedule::kSecondLag.count();

TEST(PassSchedule, WithoutADeadlineTheLoopWaitsForItsProducers) {
  EXPECT_FALSE(PassSchedule().Wait(0).has_value());
}

TEST(PassSchedule, TheLoopSleepsUntilTheEarliestDeadline) {
  const struct {
    std::string what;
    std::function<void(PassSchedule&)> rules;
    int64_t msIntoSecond;
    milliseconds wait;
  } cases[] = {
      {"a rule due in 7 s, at the start of a second", [](PassSchedule& s) { s.DueAtSecond(kNow + 7, kNow); }, 0,
       milliseconds(7000 + kLag)},
      {"the same, 400 ms into the second", [](PassSchedule& s) { s.DueAtSecond(kNow + 7, kNow); }, 400,
       milliseconds(6600 + kLag)},
      {"the earliest of three, whatever their order",
       [](PassSchedule& s) {
         s.DueAtSecond(kNow + 29, kNow);
         s.DueAtSecond(kNow + 1, kNow);
         s.DueAtSecond(kNow + 13, kNow);
       },
       250, milliseconds(750 + kLag)},
      {"rules on clocks of their own count from their own now",
       [](PassSchedule& s) {
         s.DueAtSecond(kNow + 7, kNow);
         s.DueAtSecond(500 + 3, 500);
       },
       0, milliseconds(3000 + kLag)},
      {"due this very second: at once", [](PassSchedule& s) { s.DueAtSecond(kNow, kNow); }, 300, milliseconds(0)},
      {"overdue: at once", [](PassSchedule& s) { s.DueAtSecond(kNow - 5, kNow); }, 0, milliseconds(0)},
      {"a pass-counting rule beside a far deadline",
       [](PassSchedule& s) {
         s.DueAtSecond(kNow + 7, kNow);
         s.DueNextPass();
       },
       0, PassSchedule::kPassGap},
      {"a pass-counting rule alone", [](PassSchedule& s) { s.DueNextPass(); }, 0, PassSchedule::kPassGap},
      {"a bound beside a far deadline",
       [](PassSchedule& s) {
         s.DueAtSecond(kNow + 7, kNow);
         s.DueWithin(milliseconds(60));
       },
       0, milliseconds(60)},
      {"the shortest of two bounds",
       [](PassSchedule& s) {
         s.DueWithin(milliseconds(90));
         s.DueWithin(milliseconds(60));
       },
       0, milliseconds(60)},
      {"the pass gap before a longer bound",
       [](PassSchedule& s) {
         s.DueWithin(milliseconds(60));
         s.DueNextPass();
       },
       0, PassSchedule::kPassGap},
      {"a second that begins within a bound comes first",
       [](PassSchedule& s) {
         s.DueWithin(milliseconds(60));
         s.DueAtSecond(kNow + 1, kNow);
       },
       990, milliseconds(10 + kLag)},
      {"a second that begins within the pass gap comes first",
       [](PassSchedule& s) {
         s.DueNextPass();
         s.DueAtSecond(kNow + 1, kNow);
       },
       999, milliseconds(1 + kLag)},
  };
  for (const auto& c : cases) {
    PassSchedule schedule;
    c.rules(schedule);
    const std::optional<milliseconds> wait = schedule.Wait(c.msIntoSecond);
    ASSERT_TRUE(wait.has_value()) << c.what;
    EXPECT_EQ(wait->count(), c.wait.count()) << c.what;
  }
}

}  // namespace
