#include "agent/VerificationBudget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Verdict = VerificationBudget::Verdict;

// Small numbers so that each limit shows within a few steps: per source 2
// at once and 2 a second, a stranger starting full unless a case says
// otherwise, strangers together and the known together each 3 at once and 4
// a second, 3 outcomes kept for 1 s, one set of 4 sources tracked, a grant
// standing for 2 ms of checking. Sources whose name starts with "k" are
// known.
constexpr VerificationBudget::Limits kSmall = {2, 2, 2, 4, 3, 4, 3, 3, 1000, 2, 2};

// One input at a time on a clock of the test's own; inputs that start with
// "?" are malformed, the check confirms those that start with "good" and
// hands back their text.
struct Step {
  int64_t advanceMs;
  const char* source;
  const char* bytes;
  Verdict verdict;
  bool ran;  // whether the costly check ran for this step
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  double newStrangerTokens = kSmall.newStrangerTokens;
};

const Case kCases[] = {
    {"an outcome is remembered for identical bytes, a refusal too",
     {{0, "a", "good 1", Verdict::kConfirmed, true},
      {0, "a", "good 1", Verdict::kConfirmed, false},
      {0, "a", "bad 1", Verdict::kRefused, true},
      {0, "a", "bad 1", Verdict::kRefused, false},
      {0, "b", "good 1", Verdict::kConfirmed, false}}},
    {"malformed input costs nothing",
     {{0, "a", "?1", Verdict::kMalformed, false},
      {0, "a", "?2", Verdict::kMalformed, false},
      {0, "a", "?3", Verdict::kMalformed, false},
      {0, "a", "good 1", Verdict::kConfirmed, true}}},
    {"a source beyond its share is refused while another is not",
     {{0, "a", "bad 1", Verdict::kRefused, true},
      {0, "a", "bad 2", Verdict::kRefused, true},
      {0, "a", "good 3", Verdict::kOverBudget, false},
      {0, "b", "good 3", Verdict::kConfirmed, true}}},
    {"all sources together stop at the total",
     {{0, "a", "bad 1", Verdict::kRefused, true},
      {0, "b", "bad 2", Verdict::kRefused, true},
      {0, "c", "bad 3", Verdict::kRefused, true},
      {0, "d", "good 4", Verdict::kOverBudget, false},
      {0, "d", "bad 1", Verdict::kRefused, false}}},
    {"the buckets fill again with time",
     {{0, "a", "bad 1", Verdict::kRefused, true},
      {0, "a", "bad 2", Verdict::kRefused, true},
      {0, "a", "bad 3", Verdict::kOverBudget, false},
      {499, "a", "bad 3", Verdict::kOverBudget, false},
      {1, "a", "bad 3", Verdict::kRefused, true},
      {0, "a", "bad 4", Verdict::kOverBudget, false},
      {5000, "a", "bad 4", Verdict::kRefused, true},
      {0, "a", "bad 5", Verdict::kRefused, true},
      {0, "a", "bad 6", Verdict::kOverBudget, false}}},
    {"an outcome expires",
     {{0, "a", "good 1", Verdict::kConfirmed, true},
      {999, "a", "good 1", Verdict::kConfirmed, false},
      {1, "a", "good 1", Verdict::kConfirmed, true}}},
    {"the least recently used outcome makes room",
     {{0, "a", "good 1", Verdict::kConfirmed, true},
      {0, "b", "good 2", Verdict::kConfirmed, true},
      {0, "c", "good 3", Verdict::kConfirmed, true},
      {0, "c", "good 1", Verdict::kConfirmed, false},
      {500, "c", "good 4", Verdict::kConfirmed, true},
      {0, "a", "good 1", Verdict::kConfirmed, false},
      {0, "a", "good 2", Verdict::kConfirmed, true}}},
    {"the agent's own input is always granted",
     {{0, "a", "bad 1", Verdict::kRefused, true},
      {0, "b", "bad 2", Verdict::kRefused, true},
      {0, "c", "bad 3", Verdict::kRefused, true},
      {0, "", "good 4", Verdict::kConfirmed, true},
      {0, "", "bad 5", Verdict::kRefused, true},
      {0, "d", "good 4", Verdict::kConfirmed, false}}},
    {"more sources than are tracked still share the total",
     {{0, "a", "bad 1", Verdict::kRefused, true},
      {0, "b", "bad 2", Verdict::kRefused, true},
      {0, "c", "bad 3", Verdict::kRefused, true},
      {0, "a", "bad 4", Verdict::kOverBudget, false},
      {0, "e", "bad 4", Verdict::kOverBudget, false},
      {0, "f", "bad 4", Verdict::kOverBudget, false},
      {0, "g", "bad 4", Verdict::kOverBudget, false}}},
    {"strangers cannot use up the share of the known",
     {{0, "a", "bad 1", Verdict::kRefused, true},
      {0, "b", "bad 2", Verdict::kRefused, true},
      {0, "c", "bad 3", Verdict::kRefused, true},
      {0, "d", "good 4", Verdict::kOverBudget, false},
      {0, "k1", "good 4", Verdict::kConfirmed, true},
      {0, "k2", "bad 5", Verdict::kRefused, true},
      {0, "k2", "bad 6", Verdict::kRefused, true},
      {0, "k3", "bad 7", Verdict::kOverBudget, false},
      {0, "e", "bad 7", Verdict::kOverBudget, false}}},
    {"a stranger starts with one check and a known sender full",
     {{0, "a", "good 1", Verdict::kConfirmed, true},
      {0, "a", "good 2", Verdict::kOverBudget, false},
      {499, "a", "good 2", Verdict::kOverBudget, false},
      {1, "a", "good 2", Verdict::kConfirmed, true},
      {0, "k", "good 5", Verdict::kConfirmed, true},
      {0, "k", "good 6", Verdict::kConfirmed, true},
      {0, "k", "good 7", Verdict::kOverBudget, false}},
     1},
    {"addresses that come and go get one check each, from the strangers' share",
     {{0, "a", "bad 1", Verdict::kRefused, true},
      {0, "a", "bad 2", Verdict::kOverBudget, false},
      {0, "b", "bad 2", Verdict::kRefused, true},
      {0, "c", "bad 3", Verdict::kRefused, true},
      {0, "d", "bad 4", Verdict::kOverBudget, false},
      {100, "e", "bad 4", Verdict::kOverBudget, false},
      {150, "f", "bad 4", Verdict::kRefused, true},
      {0, "a", "bad 5", Verdict::kOverBudget, false},
      {0, "k", "good 1", Verdict::kConfirmed, true}},
     1},
};

TEST(VerificationBudget, RemembersOutcomesAndGrantsChecksPerSourceAndInAll) {
  for (const Case& c : kCases) {
    int64_t now = 0;
    VerificationBudget::Limits limits = kSmall;
    limits.newStrangerTokens = c.newStrangerTokens;
    VerificationBudget budget([&now] { return now; }, limits);
    budget.SetKnownSources([](const std::string& source) { return source[0] == 'k'; });
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      now += step.advanceMs;
      bool ran = false;
      std::string outcome;
      const Verdict verdict = budget.Check(
          step.source, "keys", step.bytes, outcome, [&] { return step.bytes[0] != '?'; },
          [&](std::string& checked) {
            ran = true;
            checked = step.bytes;
            return checked.compare(0, 4, "good") == 0;
          });
      EXPECT_EQ(verdict, step.verdict) << c.name << ", step " << i;
      EXPECT_EQ(ran, step.ran) << c.name << ", step " << i;
      EXPECT_EQ(outcome, verdict == Verdict::kConfirmed ? step.bytes : "") << c.name << ", step " << i;
    }
  }
}

TEST(VerificationBudget, GrantsSpendTheSameBucketsAsChecks) {
  int64_t now = 0;
  VerificationBudget budget([&now] { return now; }, kSmall);
  const auto wellFormed = [] { return true; };
  const auto check = [](std::string& checked) {
    checked = "good";
    return true;
  };
  std::string outcome;
  EXPECT_EQ(budget.Check("a", "keys", "good", outcome, wellFormed, check), Verdict::kConfirmed);
  EXPECT_TRUE(budget.Grant("a"));
  EXPECT_FALSE(budget.Grant("a"));
  EXPECT_EQ(budget.Check("a", "keys", "good", outcome, wellFormed, check), Verdict::kConfirmed) << "remembered";
  EXPECT_EQ(budget.Check("a", "keys", "other", outcome, wellFormed, check), Verdict::kOverBudget);
  EXPECT_FALSE(budget.Grant("b", 3)) << "more than a source's share at once";
  EXPECT_TRUE(budget.Grant("b"));
  EXPECT_FALSE(budget.Grant("c")) << "the strangers' share is spent";
  EXPECT_TRUE(budget.Grant(VerificationBudget::kOwnInput, 2));
  EXPECT_EQ(budget.Granted(), 5u);
}

// Checks that run long (a slow build, a loaded machine) cost their time:
// with kSmall a stranger's class holds 3 grants and earns 4 a second, and a
// grant stands for 2 ms.
TEST(VerificationBudget, AChecksRunTimeIsChargedToItsSendersClass) {
  int64_t now = 0;
  VerificationBudget budget([&now] { return now; }, kSmall);
  budget.SetKnownSources([](const std::string& source) { return source[0] == 'k'; });
  int64_t checkMs = 6;  // three grants' time
  const auto wellFormed = [] { return true; };
  const auto timedRefusal = [&](std::string&) {
    now += checkMs;
    return false;
  };
  std::string outcome;
  EXPECT_EQ(budget.Check("a", "keys", "bad 1", outcome, wellFormed, timedRefusal), Verdict::kRefused);
  EXPECT_EQ(budget.Check("b", "keys", "bad 2", outcome, wellFormed, timedRefusal), Verdict::kOverBudget)
      << "the first check took the strangers' three grants";
  EXPECT_TRUE(budget.Grant("k")) << "the known pay from their own share";
  now += 750;  // three grants earned back
  EXPECT_EQ(budget.Check("b", "keys", "bad 2", outcome, wellFormed, timedRefusal), Verdict::kRefused);

  checkMs = 60'000;  // the machine stalled during the check
  now += 1000;
  EXPECT_EQ(budget.Check("c", "keys", "bad 3", outcome, wellFormed, timedRefusal), Verdict::kRefused);
  now += 500;
  EXPECT_FALSE(budget.Grant("d")) << "in debt";
  now += 1000;
  EXPECT_TRUE(budget.Grant("d")) << "the debt stays within one burst";
}

// One host asks as fast as it goes; peers that ask once in a while still
// find the lower half of the class's share (here 8 at once, 4 a second)
// waiting for them.
TEST(VerificationBudget, AFrequentSenderLeavesHalfTheShareToOccasionalOnes) {
  int64_t now = 0;
  VerificationBudget::Limits limits = kSmall;
  limits.perSourcePerSecond = 100;
  limits.perSourceBurst = 4;
  limits.strangersBurst = 8;
  VerificationBudget budget([&now] { return now; }, limits);
  int floods = 0;
  int peers = 0;
  // Its first second spends the flooder's own reserve draws; from then on
  // it gets one every two seconds.
  for (int tick = 1; tick <= 5000; ++tick) {
    now += 1;
    floods += budget.Grant("flooder");
    if (tick % 1000 == 500 && tick > 1000) peers += budget.Grant("peer " + std::to_string(tick));
  }
  EXPECT_EQ(peers, 4) << "every occasional ask was granted";
  EXPECT_GE(floods, 10) << "the frequent sender still gets the upper half";
}

TEST(VerificationBudget, ASourceOverItsShareCostsNotEvenALookAtTheForm) {
  int64_t now = 0;
  VerificationBudget budget([&now] { return now; }, kSmall);
  int looks = 0;
  const auto look = [&looks] {
    ++looks;
    return true;
  };
  const auto refuse = [](std::string&) { return false; };
  std::string outcome;
  for (int i = 0; i < 10; ++i) budget.Check("a", "keys", "bad " + std::to_string(i), outcome, look, refuse);
  EXPECT_EQ(looks, 2);
}

TEST(VerificationBudget, DropsAreCountedPerBurstOnTheBudgetsClock) {
  int64_t now = 100'000;
  VerificationBudget budget([&now] { return now; }, kSmall);
  EXPECT_TRUE(budget.CountDrop());
  for (int i = 0; i < 50; ++i) EXPECT_FALSE(budget.CountDrop());
  now += DropBurst::kQuietSeconds * 1000;
  EXPECT_TRUE(budget.CountDrop());
  EXPECT_EQ(budget.DropsInBurstBefore(), 51u);
}

}  // namespace
