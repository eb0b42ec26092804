// The test peer against a real agent on loopback, both certified by the
// stand-in web service: what the peer reads back, and the stand-in's signed
// commands in report answers. (What the peers' messages do at the agent is
// the agent's own tests' matter.)

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "agent/AgentMessageCodes.h"
#include "agent/ClientCoreAgent.h"
#include "agent/WebSettingsSnapshot.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WebServiceStandIn.h"
#include "testsupport/adminpeer/AdminPeer.h"
#include "testsupport/agent/AgentTestInbox.h"

namespace {

// The certified users: the target's own, and two for the peer.
// The registration answer names no relay node, so nothing is sent beyond
// loopback.
constexpr const char* kUsers = R"({"users": {
  "target": {"UserNumID": "3001", "TypeOfUser": "2", "TrafficFogKey": "target-fog-Wx41"},
  "plain": {"UserNumID": "3003", "TypeOfUser": "2", "TrafficFogKey": "plain-fog-Bn22"},
  "recorder": {"UserNumID": "3004", "TypeOfUser": "34", "TrafficFogKey": "rec-fog-Ty93"}},
  "registration": {"UserNumID": "3001", "IP": "", "Port": ""}})";

// The agent under test as "target" and the test peer as `peerUser`; their
// logs are named for `tag`.
class Scene {
 public:
  Scene(const WebServiceStandIn& standIn, const ScratchFolder& folder, const std::string& peerUser,
        const std::string& tag)
      : targetLog_(folder.File("target-" + tag + ".log")),
        target_(&AgentTestInbox::Collect, &application_, targetLog_),
        peer_(folder.File("peer-" + tag + ".log"),
              [this](const ReceivedMessage& message) { received_.push_back(message); }) {
    target_.Initialize("target", 0);
    target_.StartUDPRemoteReceiver(0);
    target_.AddWebServiceHost("22", 1, "MAC", standIn.Host(), 80, standIn.PublicKeyText(), "",
                              WebServiceStandIn::kServicePath);
    std::string numericId, userType;
    loggedIn_ = target_.RegisterAgentCertificate(LoginContext(), "target", "front--sid--tok", numericId, userType,
                                                 error_) == ClientCoreAgent::kRegistered &&
                peer_.LogIn(standIn.Host(), "", standIn.PublicKeyText(), peerUser, error_);
  }
  ~Scene() { target_.StopNetworkAgentRoutine(); }

  ::testing::AssertionResult LoggedIn() const {
    if (!loggedIn_) return ::testing::AssertionFailure() << "login: " << error_;
    return ::testing::AssertionSuccess();
  }
  // Logged in on both sides and bound.
  ::testing::AssertionResult Bound() {
    if (!loggedIn_) return LoggedIn();
    if (!peer_.Connect("127.0.0.1", static_cast<uint16_t>(target_.ReceiverPortA())))
      return ::testing::AssertionFailure() << "no certificate request went out";
    if (!Pump([&] { return peer_.BoundPeer() != nullptr; })) return ::testing::AssertionFailure() << "not bound";
    return ::testing::AssertionSuccess();
  }
  // Runs both sides until `done` holds or three seconds passed.
  bool Pump(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < deadline) {
      target_.RunAgentStep();
      peer_.Step();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  bool LogHas(const std::string& text) const { return TargetLog().find(text) != std::string::npos; }
  std::string TargetLog() const { return ReadWholeFile(targetLog_); }
  AdminPeer& Peer() { return peer_; }
  ClientCoreAgent& Target() { return target_; }
  const std::vector<ReceivedMessage>& Received() const { return received_; }

 private:
  std::string targetLog_;
  AgentTestInbox application_;
  ClientCoreAgent target_;
  std::vector<ReceivedMessage> received_;
  AdminPeer peer_;
  bool loggedIn_ = false;
  std::string error_;
};

class AdminPeerAtAgent : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(standIn_.Started()) << standIn_.Failure();
    ASSERT_TRUE(standIn_.Configure(kUsers));
  }

  ScratchFolder folder_;
  WebServiceStandIn standIn_{folder_.Path()};
};

// The peer's own reading: what the agent sends a recorder under their
// session comes out decrypted, a forwarded command in the clear as it stands.
TEST_F(AdminPeerAtAgent, ReportsWhatItReceivesDecryptedOrInTheClear) {
  Scene scene(standIn_, folder_, "recorder", "reading");
  ASSERT_TRUE(scene.Bound());
  const std::string start = "a record command text";
  scene.Target().SendToPeers(RECORD_COMMAND_START, reinterpret_cast<const uint8_t*>(start.c_str()),
                             static_cast<uint32_t>(start.size() + 1), true, true);
  CloudUser* peerAtTarget = scene.Target().FindCloudUser(scene.Peer().GetMyNumericID());
  ASSERT_NE(peerAtTarget, nullptr);
  const std::string forwarded = "<Request>forwarded</Request>";
  ASSERT_TRUE(scene.Target().SendCommandToHost(peerAtTarget->endpoints.back(), CMD_REC, forwarded, 1));
  auto find = [&](uint8_t code) -> const ReceivedMessage* {
    for (const ReceivedMessage& message : scene.Received())
      if (message.code == code) return &message;
    return nullptr;
  };
  ASSERT_TRUE(scene.Pump([&] { return find(RECORD_COMMAND_START) != nullptr && find(CMD_REC) != nullptr; }));
  const ReceivedMessage& decrypted = *find(RECORD_COMMAND_START);
  EXPECT_TRUE(decrypted.decrypted);
  EXPECT_EQ(decrypted.text, start);
  EXPECT_EQ(decrypted.senderId, 3001u);
  EXPECT_EQ(decrypted.length, start.size() + 1);
  const ReceivedMessage& clear = *find(CMD_REC);
  EXPECT_FALSE(clear.decrypted);
  EXPECT_EQ(clear.text, forwarded);
}

// The stand-in's report answers carry signed commands, in a report's Data
// and in a session report's RecordCommand, that the agent takes in as
// received ones and verifies.
TEST_F(AdminPeerAtAgent, StandInReportAnswersCarrySignedCommandsThatTheAgentVerifies) {
  struct Case {
    const char* requestName;
    const char* field;
    const char* tamper;
    const char* line;
  };
  const Case cases[] = {
      {"StartLiveMonitoringRequest", "Data", "", " ---New CMD_REC[108] "},
      {"StopLiveMonitoringRequest", "Data", "", " ---New CMD_REC[109] "},
      {"StartLiveMonitoringRequest", "Data", "byte", "  CMD_REC[108] VERIFICATION FAILED"},
      {"UserSessionInfosReport", "RecordCommand", "", " ---New CMD_REC[108] "},
      {"UserSessionInfosReport", "RecordCommand", "byte", "  CMD_REC[108] VERIFICATION FAILED"},
  };
  int tag = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.requestName) + " " + c.tamper);
    Scene scene(standIn_, folder_, "plain", "report-" + std::to_string(++tag));
    ASSERT_TRUE(scene.LoggedIn());
    const std::string signedCommand =
        R"({"signed": {"RequestName": "StartRecordRequest", "UserName": "nobody", "TrafficFogKey": "k", )"
        R"("HostType": "34", "IP": "10.0.0.9", "Port": "5000", "_tamper": ")" +
        std::string(c.tamper) + R"("}})";
    ASSERT_TRUE(standIn_.Configure(std::string(R"({"reports": {")") + c.requestName + R"(": {")" + c.field +
                                   R"(": )" + signedCommand + "}}}"));
    if (std::string(c.field) == "RecordCommand") {
      ASSERT_TRUE(scene.Target().StartReportTask(false, "status=x", c.requestName, 0, 0, 0, 0));
    } else {
      const auto snapshot = MakeWebSettingsSnapshot(scene.Target().Builder());
      ASSERT_TRUE(scene.Target().ReportToPortal(snapshot.get(), c.requestName, "report data"));
    }
    ASSERT_TRUE(scene.Pump([&] { return scene.LogHas(c.line); })) << scene.TargetLog();
    EXPECT_EQ(scene.LogHas("VERIFICATION FAILED"), std::string(c.tamper) == "byte");
  }
}

}  // namespace
