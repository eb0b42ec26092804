#include "media/audio/ConcealmentRun.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(ConcealmentRun, PlacesArrivalsAgainstTheLastPacketAndTheConcealedSlots) {
  struct Case {
    const char* what;
    uint32_t last;
    bool timed;
    int concealed;
    uint32_t arrival;
    bool ahead;
    bool nextSlotJustBefore;
    bool passed;
  };
  const Case cases[] = {
      {"the next packet", 600, true, 0, 660, false, false, false},
      {"one missing before it", 600, true, 0, 720, true, true, false},
      {"the last packet again", 600, true, 0, 600, false, false, true},
      {"a packet behind the last one", 600, true, 0, 540, false, false, true},
      {"one between two timestamps", 600, true, 0, 630, false, false, false},
      {"the first of two concealed slots", 600, true, 2, 660, false, false, true},
      {"the second of two concealed slots", 600, true, 2, 720, false, false, true},
      {"the slot after two concealed", 600, true, 2, 780, false, false, false},
      {"one missing after two concealed", 600, true, 2, 840, true, true, false},
      {"two missing after two concealed", 600, true, 2, 900, true, false, false},
      {"two missing before it", 600, true, 0, 780, true, false, false},
      {"a legacy packet two numbers on", 600, false, 0, 720, false, false, false},
      {"the next packet across the clock's wrap", 0xFFFFFFC4u, true, 0, 0, false, false, false},
      {"one missing across the wrap", 0xFFFFFFC4u, true, 0, 60, true, true, false},
      {"a concealed slot across the wrap", 0xFFFFFFC4u, true, 1, 0, false, false, true},
      {"one just under 3 s behind the last", 6000, true, 0, 3001, false, false, true},
      {"one 3 s behind comes from a sender's clock started anew", 6000, true, 0, 3000, false, false, false},
      {"a restarted sender's clock is neither ahead nor past", 3600000, true, 1, 60, false, false, false},
      {"a legacy packet number tells no gap", 600, false, 0, 900, false, false, false},
      {"nor a passed or concealed slot", 600, false, 2, 601, false, false, false},
      {"nor an earlier one", 600, false, 0, 599, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConcealmentRun run;
    run.Restart(c.last, c.timed, true);
    for (int i = 0; i < c.concealed; ++i) run.Conceal();
    EXPECT_EQ(run.IsAheadOfNextSlot(c.arrival), c.ahead);
    EXPECT_EQ(run.IsNextSlotJustBefore(c.arrival), c.nextSlotJustBefore);
    EXPECT_EQ(run.SlotHasPassed(c.arrival), c.passed);
  }
}

TEST(ConcealmentRun, ConcealsOnlyAfterDecodedAudioAndUpToItsBound) {
  ConcealmentRun run;
  EXPECT_FALSE(run.CanConceal()) << "nothing decoded yet";
  run.Restart(60, true, false);
  EXPECT_FALSE(run.CanConceal()) << "the last packet did not decode";
  run.Restart(120, true, true);
  for (int i = 0; i < ConcealmentRun::kMaxConcealedPackets; ++i) {
    EXPECT_TRUE(run.CanConceal()) << i;
    run.Conceal();
  }
  EXPECT_FALSE(run.CanConceal());
  run.Restart(480, true, true);
  EXPECT_TRUE(run.CanConceal()) << "a decoded packet starts a new run";
}

}  // namespace
