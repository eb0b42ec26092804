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
    if (step.accept) window.Accept(step.number);
  }
}
