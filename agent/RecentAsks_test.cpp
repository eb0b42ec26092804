#include "agent/RecentAsks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int64_t kWindowMs = 3000;

TEST(RecentAsks, BytesNotedEarnOneSecondChanceWithinTheWindow) {
  RecentAsks asks(64, 7);
  EXPECT_FALSE(asks.TakeIfNoted("never noted", 0, kWindowMs));

  asks.Note("resent", 0, kWindowMs);
  EXPECT_TRUE(asks.TakeIfNoted("resent", 60, kWindowMs));
  EXPECT_FALSE(asks.TakeIfNoted("resent", 120, kWindowMs)) << "one chance, however many copies";
  asks.Note("resent", 180, kWindowMs);
  EXPECT_FALSE(asks.TakeIfNoted("resent", 240, kWindowMs)) << "a copy turned away again does not re-arm it";
  asks.Note("resent", 3001, kWindowMs);
  EXPECT_TRUE(asks.TakeIfNoted("resent", 3100, kWindowMs)) << "the next window does";

  asks.Note("late", 0, kWindowMs);
  EXPECT_FALSE(asks.TakeIfNoted("late", kWindowMs + 1, kWindowMs));
}

// A flood of new bytes pushes the oldest notes out first: with room for N
// notes, one stays for about N further notes.
TEST(RecentAsks, AFloodOfNewBytesPushesTheOldestNotesOut) {
  RecentAsks asks(4096, 11);
  asks.Note("genuine", 0, kWindowMs);
  for (int i = 0; i < 512; ++i) asks.Note("junk " + std::to_string(i), 1, kWindowMs);
  EXPECT_TRUE(asks.TakeIfNoted("genuine", 2, kWindowMs)) << "an eighth of the room later";

  asks.Note("genuine again", 10, kWindowMs);
  for (int i = 0; i < 40'000; ++i) asks.Note("more junk " + std::to_string(i), 11, kWindowMs);
  EXPECT_FALSE(asks.TakeIfNoted("genuine again", 12, kWindowMs)) << "ten times the room later";
}

}  // namespace
