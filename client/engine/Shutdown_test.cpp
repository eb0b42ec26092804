#include <gtest/gtest.h>

#include "testsupport/client/engine/TestController.h"

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// A controller whose agent counts as registered when the test says so.
class Registrable : public OrvikCommon {
 public:
  bool registered = false;
  int logoffHooks = 0;
  void MarkStopping() { stopping_ = true; }

 protected:
  bool IsAgentRegistered() override { return registered; }
  void OnLogoff() override { ++logoffHooks; }
};

using Controller = Prepared<Registrable>;

class MonitorTarget : public Indexable {
 public:
  bool IsExpired() override { return false; }
  void Touch() override {}
};

// A record as a login and a call leave it.
void FillLoggedIn(SessionRecord& record) {
  record.loggedIn = 1;
  record.userType = 3;
  record.optionsCode = 22;
  record.LOCAL_USER_NUMERIC_ID = 501;
  record.DEST_USER_NUMERIC_ID = 502;
  record.LOCAL_UIDNAME = "alice";
  record.LOCAL_FULL_NAME = "Alice A";
  record.DEST_UIDNAME = "bob";
  record.DEST_FULL_NAME = "Bob B";
  record.WEB_SESSION_TOKENS = "tok1--tok2";
  record.WEBSERVER_PROTOCOL = "https";
  record.WEBSERVER_URL_FULL_AUTHORITYNAME = "web.example";
  record.WEBSERVER_NAME = "web";
  record.WEBSERVER_ADDR = "10.0.0.1";
  record.WEBSERVER_QUARNEL_BASEPATH = "/base";
  record.RELAY_SERVER_IP = "10.0.0.2";
  record.REMOTE_PEER_REMOTE_IP = "10.0.0.3";
  record.REMOTE_PEER_PORT = 4000;
  record.REMOTE_PORT = 5000;
  record.CALL_SESSION_ID = 1001;
  record.loginFields = {"a", "b"};
  record.signallingMessageCounter = 77;
  record.datagramSequenceCounters[1] = 88;
}

TEST(Logoff, BeforeRegistrationNothingChanges) {
  Controller controller;
  FillLoggedIn(*controller.Session());
  controller.Logoff(1300);
  EXPECT_EQ(controller.Session()->CALL_SESSION_ID, 1001u);
  EXPECT_EQ(controller.Session()->LOCAL_UIDNAME, "alice");
  EXPECT_EQ(controller.logoffHooks, 0);
  EXPECT_TRUE(controller.TestClock().Pauses().empty());
  EXPECT_EQ(controller.Log().find("LOGOFF"), std::string::npos);
}

TEST(Logoff, ClearsTheLoginPartKeepsTheCountersAndWaitsBeforeTheLogout) {
  Controller controller;
  controller.registered = true;
  controller.SetRinging(true);
  controller.Agent()->MonitorTargets()[7] = new MonitorTarget();
  SessionRecord& record = *controller.Session();
  FillLoggedIn(record);

  controller.Logoff(1300);

  for (const std::string* text : {&record.LOCAL_UIDNAME, &record.LOCAL_FULL_NAME, &record.DEST_UIDNAME,
                                  &record.DEST_FULL_NAME, &record.WEB_SESSION_TOKENS, &record.WEBSERVER_PROTOCOL,
                                  &record.WEBSERVER_URL_FULL_AUTHORITYNAME, &record.WEBSERVER_NAME,
                                  &record.WEBSERVER_ADDR, &record.WEBSERVER_QUARNEL_BASEPATH, &record.RELAY_SERVER_IP,
                                  &record.REMOTE_PEER_REMOTE_IP})
    EXPECT_EQ(*text, "");
  EXPECT_EQ(record.CALL_SESSION_ID, 0u);
  EXPECT_EQ(record.loggedIn, 0);
  EXPECT_EQ(record.userType, 0u);
  EXPECT_EQ(record.LOCAL_USER_NUMERIC_ID, 0u);
  EXPECT_EQ(record.DEST_USER_NUMERIC_ID, 0u);
  EXPECT_EQ(record.REMOTE_PEER_PORT, 0);
  EXPECT_EQ(record.REMOTE_PORT, 0);
  // What the logoff keeps.
  EXPECT_EQ(record.optionsCode, 22u);
  EXPECT_EQ(record.loginFields, (std::list<std::string>{"a", "b"}));
  EXPECT_EQ(record.signallingMessageCounter, 77u);
  EXPECT_EQ(record.datagramSequenceCounters[1], 88u);

  EXPECT_FALSE(controller.IsRinging());
  EXPECT_EQ(controller.logoffHooks, 1);
  EXPECT_TRUE(controller.Agent()->MonitorTargets().empty());
  EXPECT_EQ(controller.TestClock().Pauses(),
            (std::vector<microseconds>{milliseconds(60), microseconds(30100), milliseconds(1300), milliseconds(2000)}));
  const std::string log = controller.Log();
  EXPECT_NE(log.find("  --loggedIn= 0 --REMOTE_PEER_REMOTE_IP= --REMOTE_PEER_PORT=0 --CALL_SESSION_ID=0 "
                     "--LOCAL_FULL_NAME= "),
            std::string::npos);
  EXPECT_NE(log.find(" --------------- LOGOFF ----------- "), std::string::npos);
  EXPECT_EQ(log.find("tok1"), std::string::npos);
}

TEST(Logoff, WithoutExtraTimeOnlyTheFixedPausesRun) {
  Controller controller;
  controller.registered = true;
  controller.Logoff(0);
  EXPECT_EQ(controller.TestClock().Pauses(), (std::vector<microseconds>{milliseconds(60), microseconds(30100), milliseconds(2000)}));
}

TEST(ShutdownDeathTest, AClosedWindowEndsTheProcessWithStatusZeroAfterTheCleanup) {
  Controller controller;
  controller.registered = true;
  const std::string logPath = controller.MainLogPath();
  EXPECT_EXIT(
      {
        controller.RequestClose();
        controller.ClientManagerStep();
      },
      testing::ExitedWithCode(0), "");
  const std::string log = ReadWholeFile(logPath);
  const size_t logoff = log.find(" --------------- LOGOFF ----------- ");
  const size_t cleanup = log.find("--------------- CLEANUP EXECUTED ----------- ");
  ASSERT_NE(logoff, std::string::npos);
  ASSERT_NE(cleanup, std::string::npos);
  EXPECT_LT(logoff, cleanup);
  EXPECT_EQ(log.find("APP KILLED"), std::string::npos);  // no call was running
}

TEST(Shutdown, ASecondShutdownReturnsWithoutAnotherCleanup) {
  Controller controller;
  controller.registered = true;
  controller.MarkStopping();
  controller.Shutdown();  // returns instead of ending the process
  EXPECT_EQ(controller.logoffHooks, 0);
  EXPECT_EQ(controller.Log().find("CLEANUP EXECUTED"), std::string::npos);
}

}  // namespace
