#include "client/engine/SessionRecord.h"

#include <gtest/gtest.h>

namespace {

TEST(SessionRecord, ConstructionClearsAndTheEngineStartSetsTheFirstNumbers) {
  SessionRecord record;
  EXPECT_EQ(record.state, 0);
  EXPECT_EQ(record.finishedTag, "TERMINATION_STATUS_FINISHED");
  EXPECT_EQ(record.suspendedTag, "TERMINATION_STATUS_SUSPENDED");
  record.loggedIn = 1;
  record.statistics[SessionRecord::VideoLateCounter] = 9;
  record.ResetForStart(1234);
  EXPECT_EQ(record.state, 1);
  EXPECT_EQ(record.loggedIn, 0);
  EXPECT_EQ(record.CALL_SESSION_ID, 1001u);
  for (uint32_t counter : record.datagramSequenceCounters) EXPECT_EQ(counter, 10u);
  EXPECT_EQ(record.signallingMessageCounter, 5u);
  EXPECT_EQ(record.statistics[SessionRecord::VideoLateCounter], 0u);
  EXPECT_EQ(record.lastReceiveTime, 1234);
  EXPECT_EQ(record.lastSendTime, 1234);
}

}  // namespace
