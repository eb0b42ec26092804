#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "agent/records/NetworkContact.h"
#include "agent/records/NetworkSession.h"
#include "testsupport/client/engine/TestController.h"

namespace {

constexpr int kTextMessage = 110;
constexpr uint8_t kBridgeDatatype = 3;

// Records what the local text handler receives.
class TextRecorder : public OrvikCommon {
 public:
  std::vector<std::string> texts;

 protected:
  void OnLocalTextMessage(const std::string& text) override { texts.push_back(text); }
};

using Controller = Prepared<TextRecorder>;

// A message as the agent hands it to the controller; the payload is copied
// without a terminating NUL.
job_unit_context Incoming(int code, const std::string& payload, const std::string& address = "", uint16_t port = 0) {
  job_unit_context job;
  job.message_code = static_cast<uint8_t>(code);
  job.datatype = kBridgeDatatype;
  job.Str = address;
  job.remote_port = port;
  job.length = static_cast<uint32_t>(payload.size());
  job.data_buffer = static_cast<uint8_t*>(std::malloc(payload.size()));
  std::memcpy(job.data_buffer, payload.data(), payload.size());
  return job;
}

void Deliver(Controller& controller, job_unit_context job) { OrvikCommon::OnAgentMessage(0, &job, &controller); }

TEST(ManagerLoop, ATextMessageIsDispatchedOnceWithItsLastByteTurnedToNul) {
  Controller controller;
  Deliver(controller, Incoming(kTextMessage, "ABCDE"));
  controller.ClientManagerStep();
  controller.ClientManagerStep();
  EXPECT_EQ(controller.texts, std::vector<std::string>{"ABCD"});
  EXPECT_NE(controller.Log().find("IN CTRL [110] raddr =  rport =0 len=5"), std::string::npos);
}

TEST(ManagerLoop, RepeatsAreJudgedByTheReceiveTimeOfTheClock) {
  Controller controller;
  const time_t start = controller.TestClock().Now();
  Deliver(controller, Incoming(kTextMessage, "first"));
  controller.TestClock().Set(start + 3);
  Deliver(controller, Incoming(kTextMessage, "three seconds later"));
  controller.ClientManagerStep();
  controller.TestClock().Set(start + 5);
  Deliver(controller, Incoming(kTextMessage, "five seconds later"));
  controller.ClientManagerStep();
  EXPECT_EQ(controller.texts, (std::vector<std::string>{"firs", "five seconds late"}));
}

TEST(ManagerLoop, ALocalCodeFromTheNetworkIsRefusedWithALogLine) {
  Controller controller;
  Deliver(controller, Incoming(kTextMessage, "spoofed", "10.1.2.3", 61115));
  controller.ClientManagerStep();
  EXPECT_TRUE(controller.texts.empty());
  EXPECT_NE(controller.Log().find("control message 110 refused: raddr =10.1.2.3  rport =61115"), std::string::npos);
  EXPECT_EQ(controller.Log().find("IN CTRL"), std::string::npos);
}

TEST(ManagerLoop, PolledCodesAreNotLogged) {
  Controller controller;
  Deliver(controller, Incoming(102, "user"));
  Deliver(controller, Incoming(104, "user"));
  controller.ClientManagerStep();
  EXPECT_EQ(controller.Log().find("IN CTRL [102]"), std::string::npos);
  EXPECT_NE(controller.Log().find("IN CTRL [104]"), std::string::npos);
}

TEST(ManagerLoop, MessagesArrivingAfterACloseRequestAreDropped) {
  Controller controller;
  controller.RequestClose();
  Deliver(controller, Incoming(kTextMessage, "too late"));
  controller.Session()->state = 1;  // so that the pass below does not shut down
  controller.ClientManagerStep();
  EXPECT_TRUE(controller.texts.empty());
}

// The agent reads the controller's clock, its periodic work counted from the
// clock's start.
template <class C>
void PutAgentOnTheTestClock(Prepared<C>& controller) {
  FakeClock& clock = controller.TestClock();
  controller.Agent()->SetClock([&clock] { return static_cast<int64_t>(clock.Now()); });
  controller.Agent()->Initialize("manager loop test", 0);
}

// The manager's loop run by hand: each pass, then the sleep that the manager
// computes, with nothing waking it meanwhile.
TEST(ManagerLoop, NothingWakingTheManagerItsPassesComeWhenThePeriodicWorkFallsDue) {
  Controller controller;
  PutAgentOnTheTestClock(controller);
  controller.Session()->loggedIn = 1;
  ClientCoreAgent& agent = *controller.Agent();
  auto* silent = new CloudUser(50);  // without endpoints: bad once silent for 20 s
  silent->lastActivity = controller.TestClock().Now();
  agent.CloudUsers()[50] = silent;
  agent.AddPendingSessionPeer(60, 7, "");  // an invitation that expires after 60 s
  Deliver(controller, Incoming(kTextMessage, "ages out of the queue after 15 s"));

  FakeClock& clock = controller.TestClock();
  const int64_t startMs = clock.WallMs();
  std::vector<int64_t> passes;
  std::vector<bool> silentPeerKept;
  std::vector<size_t> invitationsLeft;
  while (clock.WallMs() - startMs < 71000) {
    agent.RunAgentStep();
    controller.ClientManagerStep();
    passes.push_back((clock.WallMs() - startMs) / 1000);
    silentPeerKept.push_back(agent.CloudUsers().count(50) > 0);
    invitationsLeft.push_back(agent.PendingSessionPeerCount());
    const std::optional<std::chrono::milliseconds> wait = controller.NextPassWait();
    ASSERT_TRUE(wait.has_value());
    clock.SetWallMs(clock.WallMs() + wait->count());
    EXPECT_EQ((clock.WallMs() - startMs) % 1000, PassSchedule::kSecondLag.count()) << "just after its second began";
  }
  // Every second, for the log flood check; the agent's work due in between
  // (the bad-host passes every 7 s, the invitation's ageing) runs on its second.
  std::vector<int64_t> everySecond;
  for (int64_t second = 0; second <= 70; ++second) everySecond.push_back(second);
  EXPECT_EQ(passes, everySecond);
  EXPECT_TRUE(silentPeerKept[20]) << "at 20 s";
  EXPECT_FALSE(silentPeerKept[21]) << "at 21 s, the first bad-host pass after 20 s of silence";
  EXPECT_EQ(invitationsLeft[60], 1u) << "at 60 s";
  EXPECT_EQ(invitationsLeft[61], 0u) << "at 61 s";
  EXPECT_EQ(controller.texts, std::vector<std::string>{"ages out of the queue after 15 "});
}

// A close ends by passes: they come at the pass gap. A call's media wake the
// loop themselves (its own audio packets, the messages that come), so a call
// only bounds the wait.
TEST(ManagerLoop, ACallBoundsTheWaitWhileACloseKeepsThePassGap) {
  const std::chrono::milliseconds kCallBound{60};
  const struct {
    const char* what;
    std::function<void(Controller&)> make;
    std::chrono::milliseconds wait;
  } cases[] = {
      {"a live session",
       [](Controller& c) {
         auto* contact = new NetworkContact();
         contact->sessions[9] = new NetworkSession(9);
         c.Agent()->Contacts()[8] = contact;
       },
       kCallBound},
      {"the call state still on", [](Controller& c) { c.Session()->inCall = 1; }, kCallBound},
      {"a monitored call", [](Controller& c) { c.Agent()->MonitorTargets()[5] = new CloudUser(5); }, kCallBound},
      {"a close request", [](Controller& c) { c.RequestClose(); }, PassSchedule::kPassGap},
  };
  for (const auto& c : cases) {
    Controller controller;
    PutAgentOnTheTestClock(controller);
    controller.Agent()->RunAgentStep();
    EXPECT_GT(controller.NextPassWait(), std::optional<std::chrono::milliseconds>(kCallBound)) << c.what;
    c.make(controller);
    EXPECT_EQ(controller.NextPassWait(), std::optional<std::chrono::milliseconds>(c.wait)) << c.what;
  }
}

// Counts the manager passes of the controller's own loop and the texts it
// dispatched.
class PassCounter : public OrvikCommon {
 public:
  std::atomic<int> passes{0};

  int ClientManagerStep() override {
    const int result = OrvikCommon::ClientManagerStep();
    ++passes;
    return result;
  }
  int TextCount() const { return texts_.load(); }

 protected:
  void OnLocalTextMessage(const std::string& /*text*/) override { ++texts_; }

 private:
  std::atomic<int> texts_{0};
};

// The controller's own manager loop on a thread of the test, ended by the
// agent's stop flag as the shutdown ends it.
class RunningLoop {
 public:
  explicit RunningLoop(OrvikCommon& controller)
      : controller_(controller), thread_([&controller] { controller.ThreadClientManagerTask(); }) {}
  ~RunningLoop() { Stop(); }
  void Stop() {
    controller_.Agent()->StopNetworkAgentRoutine();
    if (thread_.joinable()) thread_.join();
  }

 private:
  OrvikCommon& controller_;
  std::thread thread_;
};

using std::chrono::milliseconds;
using std::chrono::steady_clock;

TEST(ManagerLoop, ABridgeRequestWakesTheLoopForItsAnswer) {
  Prepared<PassCounter> controller;
  controller.Session()->loggedIn = 1;
  controller.Session()->LOCAL_UIDNAME = "alice";
  RunningLoop loop(controller);
  std::vector<double> latenciesMs;
  for (int i = 0; i < 9; ++i) {
    // The loop is back in its wait well before the request: a loop that only
    // woke on its 30 ms rhythm would answer about 25 ms later.
    std::this_thread::sleep_for(milliseconds(5));
    const auto start = steady_clock::now();
    EXPECT_EQ(OrvikCommon::OnBridgeRequest(&controller, "/102/", "alice"), 0);
    latenciesMs.push_back(std::chrono::duration<double, std::milli>(steady_clock::now() - start).count());
  }
  std::nth_element(latenciesMs.begin(), latenciesMs.begin() + 4, latenciesMs.end());
  EXPECT_LT(latenciesMs[4], 12.0);
}

TEST(ManagerLoop, WithoutWorkTheLoopSleepsUntilItsNextDeadline) {
  Prepared<PassCounter> controller;
  RunningLoop loop(controller);
  std::this_thread::sleep_for(milliseconds(300));
  loop.Stop();
  EXPECT_GE(controller.passes, 1);
  // The first pass, the once-a-second tasks it may owe, one to spare; a loop
  // on the pass gap's rhythm would pass ten times.
  EXPECT_LE(controller.passes, 3);
}

// The loop asleep until its next deadline (the flood check's, a second away
// on the frozen clock) runs a pass at once for each kind of work: that pass,
// not the deadline's, takes it.
TEST(ManagerLoop, ABridgeRequestOrAnAgentMessageWakesTheSleepingLoopAtOnce) {
  const struct {
    const char* what;
    std::function<void(Prepared<PassCounter>&)> bring;
    std::function<bool(Prepared<PassCounter>&)> done;
  } cases[] = {
      {"a bridge request",
       [](Prepared<PassCounter>& c) { EXPECT_EQ(OrvikCommon::OnBridgeRequest(&c, "/102/", "alice"), 0); },
       [](Prepared<PassCounter>&) { return true; }},
      {"an agent message",
       [](Prepared<PassCounter>& c) {
         job_unit_context job = Incoming(kTextMessage, "hello");
         CoreAgent::PushTask(0, &job, c.Agent());
       },
       [](Prepared<PassCounter>& c) { return c.TextCount() == 1; }},
  };
  for (const auto& c : cases) {
    Prepared<PassCounter> controller;
    controller.Session()->loggedIn = 1;
    controller.Session()->LOCAL_UIDNAME = "alice";
    PutAgentOnTheTestClock(controller);
    controller.TestClock().Set(controller.TestClock().Now() + 1);
    RunningLoop loop(controller);
    ASSERT_TRUE(Eventually([&controller] { return controller.passes == 1; })) << c.what;
    std::this_thread::sleep_for(milliseconds(50));  // into its wait
    ASSERT_EQ(controller.passes, 1) << c.what;
    const auto start = steady_clock::now();
    c.bring(controller);
    EXPECT_TRUE(Eventually([&] { return c.done(controller) && controller.passes >= 2; })) << c.what;
    EXPECT_LT(steady_clock::now() - start, milliseconds(500)) << c.what << ": well before the deadline";
    EXPECT_EQ(controller.passes, 2) << c.what;
  }
}

TEST(ManagerLoop, TheStopFlagEndsTheLoopWithinOneWait) {
  Prepared<PassCounter> controller;
  RunningLoop loop(controller);
  std::this_thread::sleep_for(milliseconds(50));
  const auto start = steady_clock::now();
  loop.Stop();
  EXPECT_LT(steady_clock::now() - start, milliseconds(500));
}

}  // namespace
