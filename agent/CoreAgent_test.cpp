// The agent's transports and sending, over loopback on system-chosen ports.
// The client's agent stands in for its base: its step reads the incoming list.

#include "agent/CoreAgent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "agent/ClientCoreAgent.h"
#include "common/net/SocketHelpers.h"
#include "testsupport/TestSupport.h"
#include "testsupport/agent/AgentTestInbox.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kLoopback = "127.0.0.1";

bool PortIsFree(int port) {
  const int probe = CreateUDPsocket(nullptr);
  const bool free = SocketBind(probe, static_cast<uint16_t>(port), false, nullptr) == port;
  CloseSocket(probe);
  return free;
}

class AgentSending : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(agent_.IsLocalReceiverReady());
    agent_.Initialize("agent under test", 0);
    agent_.StartUDPRemoteReceiver(0);
    ASSERT_TRUE(agent_.IsLocalReceiverReady());
    agent_.SetShortLivedSeconds(1);
    peerPort_ = static_cast<uint16_t>(peer_.StartRandomPortReceiver(&AgentTestInbox::Collect, &peerInbox_));
    ASSERT_GT(peerPort_, 0);
  }

  // Every receiver leaves its one-second wait at the same time.
  void TearDown() override {
    peer_.StopReceiver();
    agent_.StopNetworkAgentRoutine();
  }

  int64_t SendToPeer(int sendType, uint8_t code, const std::string& payload, uint32_t& sequence, uint32_t& group) {
    return agent_.SendAppDatagramPack(sendType, kLoopback, peerPort_, code, 2, 900, 4242, sequence, group,
                                      reinterpret_cast<const uint8_t*>(payload.data()),
                                      static_cast<uint32_t>(payload.size()), true);
  }
  std::string LogText() const { return ReadWholeFile(folder_.File("agent.log")); }

  ScratchFolder folder_;
  AgentTestInbox application_;
  ClientCoreAgent agent_{&AgentTestInbox::Collect, &application_, folder_.File("agent.log")};
  AgentTestInbox peerInbox_;
  NetDatagramModule peer_{""};
  uint16_t peerPort_ = 0;
};

TEST_F(AgentSending, AfterANewIdentityTheFirstMessageCarriesFive) {
  agent_.SetMyID(77);
  EXPECT_TRUE(agent_.IsRegistered());
  const std::string payload(3000, 'p');  // three fragments
  ASSERT_GT(agent_.SendRepeated(CoreAgent::kSendToPeer, 130, kLoopback, peerPort_, 900, agent_.SessionSSRC(),
                                agent_.SequenceCounter(), agent_.GroupCounter(),
                                reinterpret_cast<const uint8_t*>(payload.data()), 3000, 1, true, true),
            0);
  const auto received = peerInbox_.WaitFor(1);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].group_timestamp, 5u);
  EXPECT_EQ(received[0].Seqnumber, 5u);
  EXPECT_EQ(received[0].Sender_ID, 77u);
  EXPECT_EQ(received[0].session_ssrc, agent_.SessionSSRC());
  EXPECT_EQ(received[0].length, 3000u);
  EXPECT_EQ(agent_.SequenceCounter(), 8u) << "fragments took 5, 6 and 7";
  EXPECT_EQ(agent_.GroupCounter(), 6u);
  EXPECT_NE(LogText().find("    Agent:::ID=77   Agent:::SSRC="), std::string::npos);
  EXPECT_NE(LogText().find("   SENDING.......... code=130   IPstring=127.0.0.1"), std::string::npos);
}

TEST_F(AgentSending, EachSendTypeLeavesFromItsTransport) {
  const struct {
    int sendType;
    int sourcePort;  // 0: a port of its own
  } cases[] = {
      {CoreAgent::kSendToLocalSender, agent_.ReceiverPortB()},
      {CoreAgent::kSendToPeer, agent_.ReceiverPortC()},
      {CoreAgent::kSendFirstContact, 0},
  };
  uint32_t sequence = 10, group = 10;
  for (size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_GT(SendToPeer(cases[i].sendType, 140, "hello", sequence, group), 0) << cases[i].sendType;
    const auto received = peerInbox_.WaitFor(i + 1);
    ASSERT_EQ(received.size(), i + 1);
    const int source = received[i].remote_port;
    if (cases[i].sourcePort != 0) {
      EXPECT_EQ(source, cases[i].sourcePort) << cases[i].sendType;
    } else {
      for (int fixed : {agent_.ReceiverPortA(), agent_.ReceiverPortB(), agent_.ReceiverPortC()})
        EXPECT_NE(source, fixed);
    }
  }
}

TEST_F(AgentSending, RefusedDestinationsSendNothingAndLogTheFailure) {
  agent_.SetMyID(77);
  const struct {
    int sendType;
    const char* ip;
    uint16_t port;
  } cases[] = {
      {CoreAgent::kSendToPeer, kLoopback, 0},
      {CoreAgent::kSendToPeer, "1.2.3.", 61115},
      {CoreAgent::kSendFirstContact, kLoopback, 0},
      {4, kLoopback, 61115},
  };
  for (const auto& c : cases) {
    uint32_t sequence = 5, group = 5;
    EXPECT_EQ(agent_.SendAppDatagramPack(c.sendType, c.ip, c.port, 140, 2, 900, 1, sequence, group,
                                         reinterpret_cast<const uint8_t*>("x"), 2, true),
              0)
        << c.sendType << " " << c.ip << ":" << c.port;
    EXPECT_EQ(group, 5u);
    EXPECT_NE(LogText().find(std::string("  ---(!!!!!! FAILURE !!!! ) SendAppDatagramPack:: LocalUID=77 ----- "
                                         "_RCV_ID =900---- IPstring=") + c.ip + "---- "),
              std::string::npos);
  }
}

TEST_F(AgentSending, ARefusedFirstContactOpensNoSocket) {
  const auto openDescriptors = [] {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
  };
  const size_t before = openDescriptors();
  for (const auto& [ip, port] : {std::pair<const char*, uint16_t>{kLoopback, 0}, {"1.2.3.", 61115}}) {
    uint32_t sequence = 5, group = 5;
    EXPECT_EQ(agent_.SendAppDatagramPack(CoreAgent::kSendFirstContact, ip, port, 140, 2, 900, 1, sequence, group,
                                         reinterpret_cast<const uint8_t*>("x"), 2, true),
              0);
  }
  EXPECT_LE(openDescriptors(), before);
}

TEST_F(AgentSending, RepeatedCopiesAreSeparateMessages) {
  uint32_t sequence = 20, group = 30;
  const uint8_t payload[] = "again";
  EXPECT_EQ(agent_.SendRepeated(CoreAgent::kSendToPeer, 141, kLoopback, peerPort_, 900, 1, sequence, group, payload,
                                sizeof payload, 0, false, true),
            -1);
  EXPECT_GT(agent_.SendRepeated(CoreAgent::kSendToPeer, 141, kLoopback, peerPort_, 900, 1, sequence, group, payload,
                                sizeof payload, 2, false, true),
            0);
  const auto received = peerInbox_.WaitFor(2);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].group_timestamp, 30u);
  EXPECT_EQ(received[1].group_timestamp, 31u);
  EXPECT_EQ(received[0].datatype, 2);
  EXPECT_EQ(group, 32u);
}

TEST_F(AgentSending, AShortLivedTransmitterTakesRepliesUntilItIsIdle) {
  uint32_t sequence = 1, group = 1;
  ASSERT_GT(SendToPeer(CoreAgent::kSendFirstContact, 65, "certificate", sequence, group), 0);
  const auto received = peerInbox_.WaitFor(1);
  ASSERT_EQ(received.size(), 1u);
  const int transmitterPort = received[0].remote_port;
  EXPECT_FALSE(PortIsFree(transmitterPort));

  uint32_t peerSequence = 1, peerGroup = 1;
  const uint8_t answer[] = "answer";
  // A code that the agent leaves to the application (a busy answer).
  ASSERT_GT(peer_.SendData(answer, sizeof answer, 141, 2, 900, 0, 1, kLoopback,
                           static_cast<uint16_t>(transmitterPort), peerSequence, peerGroup, true),
            0);
  const auto started = std::chrono::steady_clock::now();
  std::vector<job_unit_context> delivered;
  while (delivered.empty() && std::chrono::steady_clock::now() - started < 3s) {
    agent_.RunAgentStep();
    delivered = application_.WaitFor(0);
    if (delivered.empty()) std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(delivered.size(), 1u) << "the reply reached the agent's incoming list";
  EXPECT_EQ(delivered[0].message_code, 141);
  EXPECT_EQ(delivered[0].remote_port, peerPort_);
  bool freed = false;
  while (!freed && std::chrono::steady_clock::now() - started < 6s) {
    freed = PortIsFree(transmitterPort);
    if (!freed) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(freed);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1s);
}

TEST(AgentStop, ClosesTheReceiversOnce) {
  ScratchFolder folder;
  AgentTestInbox application;
  ClientCoreAgent agent(&AgentTestInbox::Collect, &application, folder.File("agent.log"));
  agent.Initialize("agent under test", 0);
  agent.StartUDPRemoteReceiver(0);
  const int ports[] = {agent.ReceiverPortA(), agent.ReceiverPortB(), agent.ReceiverPortC()};
  for (int port : ports) EXPECT_FALSE(PortIsFree(port));
  agent.StopNetworkAgentRoutine();
  agent.StopNetworkAgentRoutine();
  EXPECT_TRUE(agent.StopFlag());
  for (int port : ports) EXPECT_TRUE(PortIsFree(port));
  const std::string log = ReadWholeFile(folder.File("agent.log"));
  EXPECT_EQ(log.find("NetworkAgentRoutine EXIT!!!!!   "), log.rfind("NetworkAgentRoutine EXIT!!!!!   "));
  EXPECT_NE(log.find("NetworkAgentRoutine EXIT!!!!!   "), std::string::npos);
  EXPECT_NE(log.find("  agent under test|osx "), std::string::npos);
}

}  // namespace
