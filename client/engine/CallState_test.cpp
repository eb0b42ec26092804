// The call state on a prepared controller with a hand-moved clock: what
// turning the call on sets, and the statistics block that turning it off
// writes once per call.

#include <gtest/gtest.h>

#include "agent/records/CloudUser.h"
#include "client/engine/CallTestSupport.h"
#include "testsupport/TestSupport.h"

namespace {

constexpr const char* kBlockBegin = "\n ----GlobalStatisticsForSessionBEGIN---SessionID =";

class CallState : public ::testing::Test {
 protected:
  CallState() { controller_.Agent()->SetPause([](std::chrono::milliseconds) {}); }

  // A call of `seconds` that sent `videoBytes` and `audioBytes`.
  void Call(time_t seconds, uint32_t videoBytes, uint32_t audioBytes) {
    SessionRecord& record = *controller_.Session();
    record.CALL_SESSION_ID = 4242;
    controller_.SetRinging(true);
    controller_.UpdateCallState(true);
    record.statistics[SessionRecord::VideoBytesSent] = videoBytes;
    record.statistics[SessionRecord::AudioBytesSent] = audioBytes;
    controller_.TestClock().Set(controller_.TestClock().Now() + seconds);
  }
  size_t CountLogged(const std::string& text) const { return CountOccurrences(controller_.Log(), text); }

  Prepared<CallRecorder> controller_;
};

TEST_F(CallState, TurningTheCallOnSetsTheFlagsStopsTheRingAndRestoresTheWindow) {
  Call(0, 0, 0);
  const SessionRecord& record = *controller_.Session();
  EXPECT_EQ(record.inCall, 1);
  EXPECT_EQ(record.sendVideo, 1);
  EXPECT_EQ(record.acceptRemoteVideo, 1);
  EXPECT_EQ(record.callStartTime, Prepared<CallRecorder>::kStart);
  EXPECT_FALSE(controller_.IsRinging());
  EXPECT_EQ(controller_.Agent()->CaptureEventCountDown(), 77);
  const std::string log = controller_.Log();
  const size_t before = log.find("UpdateCallState::BEFORE::SW_RESTORE ...");
  ASSERT_NE(before, std::string::npos);
  EXPECT_NE(log.find("UpdateCallState::AFTER::SW_RESTORE", before), std::string::npos);
}

TEST_F(CallState, ATenSecondCallWritesItsStatisticsOnceInTheDesignsOrder) {
  Call(10, 128000, 25600);
  controller_.Session()->statistics[SessionRecord::VideoPlayedCounter] = 250;
  controller_.UpdateCallState(false);
  controller_.UpdateCallState(false);

  EXPECT_EQ(CountLogged(kBlockBegin), 1u);
  const std::string log = controller_.Log();
  size_t at = 0;
  for (const char* line : {
           "\n ----GlobalStatisticsForSessionBEGIN---SessionID =4242 \n",
           "\n SessionDuration = 10.000000 seconds \n",
           "\n ---OUT----\n",
           "\n VideoCapturedCounter  = 0 \n",
           "\n VideoBytesSentCounterPerSecond = 100.000000 Kbit/s \n",
           "\n AudioBytesSentCounterPerSecond = 20.000000 Kbit/s  \n",
           "\n ----IN-------------------\n",
           "\n VideoPlayedCounter  = 250   \n\n VideoPlayedCounterPerSecond  = 25.000000   \n",
           "\n VideoRemoteConsumCounter  = 0   \n\n ----GlobalStatisticsForSessionEND---------\n",
       }) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << line;
    at = found;
  }
  const SessionRecord& record = *controller_.Session();
  EXPECT_EQ(record.inCall, 0);
  EXPECT_EQ(record.sendVideo, 0);
  EXPECT_EQ(record.acceptRemoteVideo, 0);
  for (const auto& counter : record.statistics) EXPECT_EQ(counter, 0u);
}

TEST_F(CallState, NoStatisticsWithoutAWholeSecondOrASessionId) {
  Call(0, 128000, 25600);
  controller_.UpdateCallState(false);
  EXPECT_EQ(controller_.Session()->inCall, 0);

  Call(5, 1, 1);
  controller_.Session()->CALL_SESSION_ID = 0;
  controller_.UpdateCallState(false);
  EXPECT_EQ(CountLogged(kBlockBegin), 0u);
}

TEST_F(CallState, WhileAMonitoringTargetRemainsPlaybackStaysOnAndNothingIsWritten) {
  Call(10, 128000, 25600);
  controller_.Agent()->MonitorTargets()[55] = new CloudUser(55);
  controller_.UpdateCallState(false);
  const SessionRecord& record = *controller_.Session();
  EXPECT_EQ(record.inCall, 1);
  EXPECT_EQ(record.acceptRemoteVideo, 1);
  EXPECT_EQ(record.sendVideo, 1) << "left as the call left it";
  EXPECT_EQ(record.statistics[SessionRecord::VideoBytesSent], 128000u) << "the counters keep counting";
  EXPECT_EQ(CountLogged(kBlockBegin), 0u);

  ClearIndexables(controller_.Agent()->MonitorTargets());
  controller_.UpdateCallState(false);
  EXPECT_EQ(CountLogged(kBlockBegin), 1u) << "the call ends with the last target";
}

}  // namespace
