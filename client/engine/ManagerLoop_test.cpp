#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "client/engine/TestController.h"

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

// Counts the manager passes of the controller's own loop.
class PassCounter : public OrvikCommon {
 public:
  std::atomic<int> passes{0};

  int ClientManagerStep() override {
    ++passes;
    return OrvikCommon::ClientManagerStep();
  }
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

TEST(ManagerLoop, WithoutWorkTheLoopPassesOnItsLongestWaitOnly) {
  Prepared<PassCounter> controller;
  RunningLoop loop(controller);
  std::this_thread::sleep_for(milliseconds(300));
  loop.Stop();
  EXPECT_GE(controller.passes, 1);
  EXPECT_LE(controller.passes, 12);  // one pass per 30 ms, and a few to spare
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
