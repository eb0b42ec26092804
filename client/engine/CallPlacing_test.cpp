// Placing a call on a prepared controller: what CALL_BUTTON files and logs,
// and when IDENTITY_CONFIRM asks for no session.

#include <gtest/gtest.h>

#include <algorithm>

#include "testsupport/TestSupport.h"
#include "testsupport/client/engine/CallTestSupport.h"
#include "testsupport/common/base/TextPayload.h"

namespace {

constexpr uint32_t kOwnId = 1001;
constexpr uint32_t kBobId = 2002;
constexpr const char* kNotSent = " ::OnCallButton:: Call Request not sent --- MaxParticipantLimit or wrong params? ";

// A CALL_BUTTON text: callee bob at session 4242, with `fields` fields.
std::string CallButton(size_t fields = 16) {
  const char* all[] = {"61115", "10.0.0.5", "4242", "x", "Bob Builder", "bob", "x", "2002",
                       "x",     "FE--s--SECRETTOKEN--t3", "a", "b", "c", "d", "e", "f", "g"};
  std::string text;
  for (size_t i = 0; i < fields; ++i) text += (i == 0 ? "" : "|") + std::string(all[i]);
  return text;
}

class CallPlacing : public ::testing::Test {
 protected:
  CallPlacing() {
    ClientCoreAgent& agent = *controller_.Agent();
    agent.SetPause([](std::chrono::milliseconds) {});
    agent.SetWorkerTaskObserver([this](const WorkerTaskContext& task) {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back(task.type);
    });
  }
  void LogIn() { controller_.Session()->loggedIn = 1; }
  // A message as the agent or the bridge hands it over, and the pass after it.
  void Dispatched(uint8_t code, const std::string& text, uint8_t datatype, uint32_t sender = 0,
                  uint32_t session = 0) {
    job_unit_context job;
    job.message_code = code;
    job.datatype = datatype;
    job.Sender_ID = sender;
    job.session_ssrc = session;
    job.uname = "bob";
    GiveTextPayload(job, text);
    OrvikCommon::OnAgentMessage(0, &job, &controller_);
    controller_.ClientManagerStep();
    // Past the control queue's repeat window for the next one.
    controller_.TestClock().Set(controller_.TestClock().Now() + 5);
  }
  size_t TasksOf(int type) {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<size_t>(std::count(tasks_.begin(), tasks_.end(), type));
  }
  size_t CountLogged(const std::string& text) const { return CountOccurrences(controller_.Log(), text); }

  Prepared<CallRecorder> controller_;
  std::mutex mutex_;
  std::vector<int> tasks_;
};

TEST_F(CallPlacing, ACallButtonFilesTheCalleeOnlyWhenLoggedInFreeAndWhole) {
  const struct {
    const char* what;
    bool loggedIn;
    bool otherCallLive;
    size_t fields;
  } refused[] = {
      {"logged out", false, false, 16},
      {"15 fields", true, false, 15},
      {"during a live session", true, true, 16},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    controller_.Session()->loggedIn = c.loggedIn;
    if (c.otherCallLive) AddTestSession(AddTestContact(*controller_.Agent(), 3003, "carol"), kOwnId, 77, 3);
    const size_t before = CountLogged(kNotSent);
    Dispatched(104, CallButton(c.fields), 3);
    EXPECT_EQ(CountLogged(kNotSent), before + 1);
    EXPECT_EQ(controller_.Agent()->PendingSessionPeerCount(), 0u);
    EXPECT_EQ(controller_.Agent()->FindContact(kBobId), nullptr);
  }
  EXPECT_EQ(TasksOf(WTASK_REQUEST_USER_HOST_LIST), 0u);

  controller_.Agent()->ClearContactTable();
  LogIn();
  Dispatched(104, CallButton(), 3);
  EXPECT_EQ(CountLogged(kNotSent), 3u);
  const SessionRecord& record = *controller_.Session();
  EXPECT_EQ(record.CALL_SESSION_ID, 4242u);
  EXPECT_EQ(record.REMOTE_PEER_REMOTE_IP, "10.0.0.5");
  EXPECT_EQ(record.REMOTE_PEER_PORT, 61115);
  EXPECT_EQ(record.DEST_UIDNAME, "bob");
  EXPECT_EQ(record.DEST_FULL_NAME, "Bob Builder");
  EXPECT_EQ(record.DEST_USER_NUMERIC_ID, kBobId);
  ASSERT_NE(controller_.Agent()->FindContact(kBobId), nullptr);
  EXPECT_EQ(controller_.Agent()->FindContact(kBobId)->contactInfos.UserName, "bob");
  EXPECT_EQ(controller_.Agent()->PendingSessionPeerCount(), 1u);
  EXPECT_EQ(TasksOf(WTASK_REQUEST_USER_HOST_LIST), 1u);
  EXPECT_EQ(TasksOf(WTASK_REPORT_LOGFILE) + CountLogged(" UserLogfileReport skipped: the last upload still runs "),
            4u)
      << "the log goes up after every CALL_BUTTON unless the last upload still runs";

  // The tokens of field 9 never reach the log; the rest of the text does.
  const std::string log = controller_.Log();
  EXPECT_EQ(log.find("SECRETTOKEN"), std::string::npos);
  EXPECT_NE(log.find("   -------------JUST IN::::OnCallButton ::  61115|10.0.0.5|4242|x|Bob Builder|bob|x|2002|x||a|b"),
            std::string::npos);
}

TEST_F(CallPlacing, IdentityConfirmAsksForNoSessionWithoutAnIdOrWhileASessionIsLive) {
  LogIn();
  NetworkContact& bob = AddTestContact(*controller_.Agent(), kBobId, "bob");
  Dispatched(176, "", 2, kBobId, 0);
  EXPECT_EQ(CountLogged(" NO NEED TO REQUEST SESSION ------ SessionNumberToUse =0  "), 1u);

  AddTestSession(bob, kOwnId, 4242, 1);
  Dispatched(176, "", 2, kBobId, 4243);
  EXPECT_EQ(CountLogged(" NO NEED TO REQUEST SESSION ------ SessionNumberToUse =4243  "), 1u);

  // A live session with someone else: nothing, quietly.
  AddTestContact(*controller_.Agent(), 3003, "carol");
  Dispatched(176, "", 2, 3003, 4244);
  EXPECT_EQ(CountLogged("SessionNumberToUse =4244"), 0u);

  EXPECT_EQ(CountLogged("_REQUEST_CALL"), 0u);
  EXPECT_EQ(CountLogged("SEND_RemoteContact"), 0u);
  EXPECT_TRUE(bob.sessionRequests.empty());
  EXPECT_EQ(TasksOf(WTASK_REPORT_SESSION_INFOS), 0u);
  EXPECT_FALSE(controller_.IsRinging());
}

}  // namespace
