#include "agent/records/ReplayWindow.h"

#include <gtest/gtest.h>

// Each step asks whether a number is fresh, then accepts it when `accept`.
TEST(ReplayWindow, TakesEachNumberOnceAndNothingOlderThanTheWindow) {
  struct Step {
    uint32_t number;
    bool fresh;
    bool accept;
  };
  const Step steps[] = {
      {0, false, false},   // counters never hand out 0
      {7, true, false},    {7, true, true},   // asking alone does not use it up
      {7, false, true},    {5, true, true},   // an older unseen number is fine
      {5, false, false},   {2000, true, true}, // a jump moves the window
      {976, false, false}, // 1,024 behind the highest: outside
      {977, true, true},   {977, false, false}, {2000, false, false}, {2001, true, true},
  };
  ReplayWindow window;
  for (const Step& step : steps) {
    EXPECT_EQ(window.IsFresh(step.number), step.fresh) << step.number;
    if (step.accept) window.Accept(step.number, 0);
  }
}

// The highest number, 100,000, arrived at 50,000 ms; each case asks whether a
// number is within reach at a later time.
TEST(ReplayWindow, ANumberRunsAheadOnlyAsFarAsItsSenderCouldHaveGot) {
  constexpr uint32_t kHighest = 100000;
  constexpr int64_t kArrived = 50000;
  struct Case {
    const char* what;
    uint32_t number;
    int64_t nowMs;
    bool within;
  };
  const Case cases[] = {
      {"the next packet at once", kHighest + 60, kArrived, true},
      {"a late packet", kHighest - 500, kArrived + 10, true},
      {"the margin at once", kHighest + ReplayWindow::kReachMarginMs, kArrived, true},
      {"past the margin at once", kHighest + ReplayWindow::kReachMarginMs + 1, kArrived, false},
      {"the far end of the number space", 0xFFFFFFFEu, kArrived + 1000, false},
      {"after a 20 s silence", kHighest + 20000, kArrived + 20000, true},
      {"after a 20 s silence, from a clock an eighth fast", kHighest + 22500 + ReplayWindow::kReachMarginMs,
       kArrived + 20000, true},
      {"after a 20 s silence, further than any clock", kHighest + 22500 + ReplayWindow::kReachMarginMs + 1,
       kArrived + 20000, false},
      {"a clock that stepped back", kHighest + ReplayWindow::kReachMarginMs + 1, kArrived - 5000, false},
  };
  for (const Case& c : cases) {
    ReplayWindow window;
    EXPECT_TRUE(window.IsWithinReach(kHighest, kArrived)) << "the first number may be anything";
    window.Accept(kHighest, kArrived);
    EXPECT_EQ(window.IsWithinReach(c.number, c.nowMs), c.within) << c.what;
  }
}

TEST(ReplayWindow, OnlyANewHighestMovesTheTimeTheReachCountsFrom) {
  ReplayWindow window;
  window.Accept(1000, 0);
  window.Accept(900, 10000);  // a late one: the sender was not at 900 then
  EXPECT_TRUE(window.IsWithinReach(1000 + 10000, 10000));
  window.Accept(5000, 10000);
  EXPECT_FALSE(window.IsWithinReach(5000 + ReplayWindow::kReachMarginMs + 1, 10000));
}

// A tail and the whole message of one number are each taken once: the whole
// may follow its tail (late fragments) but no tail follows the whole.
TEST(ReplayWindow, ATailAndItsWholeMessageAreEachTakenOnce) {
  ReplayWindow window;
  EXPECT_TRUE(window.IsFreshTail(600));
  window.AcceptTail(600, 0);
  EXPECT_FALSE(window.IsFreshTail(600)) << "a tail again";
  EXPECT_TRUE(window.IsFresh(600)) << "the whole after its tail";
  window.Accept(600, 0);
  EXPECT_FALSE(window.IsFresh(600));

  window.Accept(660, 0);
  EXPECT_FALSE(window.IsFreshTail(660)) << "a tail after its whole";
  window.AcceptTail(2000, 0);  // a tail moves the window like a whole message
  EXPECT_FALSE(window.IsFreshTail(600)) << "older than the window";
  EXPECT_TRUE(window.IsFresh(2000));
  EXPECT_FALSE(window.IsFreshTail(2000));
}
