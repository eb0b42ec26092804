#include "media/video/TestPattern.h"

#include <gtest/gtest.h>

#include <vector>

// The moved picture must be the drawn one through the block's horizontal wrap
// and its vertical bounces, or the synthetic camera would leave trails.
TEST(TestPattern, MovingTheBlockGivesTheDrawnFrame) {
  std::vector<uint8_t> moved(kTestPatternBytes);
  std::vector<uint8_t> drawn(kTestPatternBytes);
  DrawTestPatternFrame(0, moved.data());
  for (uint64_t n = 1; n <= 420; ++n) {
    MoveTestPatternBlock(n - 1, n, moved.data());
    DrawTestPatternFrame(n, drawn.data());
    ASSERT_EQ(drawn, moved) << "frame " << n;
  }
}
