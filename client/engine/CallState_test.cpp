// The call state on a prepared controller with a hand-moved clock: what
// turning the call on sets, and the statistics block that turning it off
// writes once per call.

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include "agent/records/CloudUser.h"
#include "common/base/SteadyMilliseconds.h"
#include "testsupport/TestSupport.h"
#include "testsupport/client/engine/CallTestSupport.h"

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
           "\n VideoRemoteConsumCounter  = 0   \n\n RefusedFromNetwork  = 0   \n\n ----GlobalStatisticsForSessionEND---------\n",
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

// A call ends for the network when this side gave its session up for the
// partner's silence, or when the partner announced that it gave it up;
// either way the user is told once and err_badnet is reported once. A
// hang-up of either side is no loss, even when the session runs out after
// it; a hang-up that ended an earlier call under the same session id says
// nothing of the next.
TEST_F(CallState, ACallThatTheNetworkEndedIsShownAndReportedAsANetworkFailure) {
  enum class Step { kPartnerGivesUp, kPartnerCloses, kSessionRunsOut, kThisSideHangsUp, kNextCallSameId };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    const char* shown;  // the notice, or null
    const char* logged;
  };
  const char* const ownNotice = "nothing was heard from the other party";
  const char* const partnersNotice = "the other party heard nothing from you";
  for (const Case& c :
       {Case{"given up here", {Step::kSessionRunsOut}, ownNotice, "call 4242 lost: no message from bob"},
        Case{"given up there", {Step::kPartnerGivesUp, Step::kPartnerCloses}, partnersNotice,
             "call 4242 lost: bob (900) heard nothing from here"},
        Case{"partner hung up", {Step::kPartnerCloses, Step::kSessionRunsOut}, nullptr, nullptr},
        Case{"this side hung up", {Step::kThisSideHangsUp}, nullptr, nullptr},
        Case{"given up here after the partner hung up an earlier call",
             {Step::kPartnerCloses, Step::kNextCallSameId, Step::kSessionRunsOut}, ownNotice,
             "call 4242 lost: no message from bob"}}) {
    SCOPED_TRACE(c.name);
    Prepared<CallRecorder> controller;
    ClientCoreAgent& agent = *controller.Agent();
    agent.SetPause([](std::chrono::milliseconds) {});
    std::vector<std::string> reports;
    std::mutex reportsMutex;
    agent.SetWorkerTaskObserver([&](const WorkerTaskContext& task) {
      std::lock_guard<std::mutex> lock(reportsMutex);
      reports.push_back(task.text1 + " " + task.text2 + " " + task.report);
    });
    SessionRecord& record = *controller.Session();
    record.CALL_SESSION_ID = 4242;
    record.DEST_USER_NUMERIC_ID = 900;
    record.DEST_UIDNAME = "bob";
    NetworkSession* session = &AddTestSession(AddTestContact(agent, 900, "bob"), 77, 4242, 1);
    controller.UpdateCallState(true);
    uint32_t number = 1;
    for (Step step : c.steps) {
      if (step == Step::kPartnerGivesUp || step == Step::kPartnerCloses) {
        job_unit_context job = step == Step::kPartnerGivesUp
                                   ? PeerMessage(142, CallEndCause::kGiveUpNotice, 900, 77, 4242, number)
                                   : PeerMessage(139, "TERMINATION_STATUS_FINISHED", 900, 77, 4242, number);
        number += 2;
        if (step == Step::kPartnerGivesUp) {
          controller.OnPeerTextMessage(job);
        } else {
          controller.OnCloseSessionMessage(job);
        }
        std::free(job.data_buffer);
      } else if (step == Step::kSessionRunsOut) {
        if (agent.FindContact(900) != nullptr) session->activityMs = SteadyMilliseconds() - 31000;
        agent.GetActiveSessionCount();
      } else if (step == Step::kNextCallSameId) {
        agent.ClearContactTable();
        controller.UpdateCallState(false);
        session = &AddTestSession(AddTestContact(agent, 900, "bob"), 77, 4242, 1);
        controller.UpdateCallState(true);
      } else {
        agent.ClearContactTable();
      }
    }
    EXPECT_EQ(agent.GetSessionEntryCount(), 0);
    controller.TestClock().Set(controller.TestClock().Now() + 40);
    controller.UpdateCallState(false);
    controller.UpdateCallState(false);

    if (c.shown != nullptr) {
      ASSERT_TRUE(Eventually([&] { return !controller.ShownMessages().empty(); }));
      EXPECT_NE(controller.ShownMessages()[0].text.find(c.shown), std::string::npos);
    }
    // The notice's thread ends right after it showed its text.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(controller.ShownMessages().size(), c.shown != nullptr ? 1u : 0u);
    std::lock_guard<std::mutex> lock(reportsMutex);
    const auto lostReports = std::count_if(reports.begin(), reports.end(), [](const std::string& report) {
      return report.find("status=err_badnet&sessionid=4242") != std::string::npos;
    });
    EXPECT_EQ(lostReports, c.shown != nullptr ? 1 : 0);
    EXPECT_EQ(CountOccurrences(controller.Log(), "call 4242 lost"), c.shown != nullptr ? 1u : 0u);
    if (c.logged != nullptr) {
      EXPECT_NE(controller.Log().find(c.logged), std::string::npos);
    }
  }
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
