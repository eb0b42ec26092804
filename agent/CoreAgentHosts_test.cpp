// The host tables and the peers' endpoints, with `now` handed in, and sends
// to a peer's best endpoint.

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "agent/ClientCoreAgent.h"
#include "common/base/Base64.h"
#include "common/net/SocketHelpers.h"
#include "testsupport/TestSupport.h"
#include "testsupport/agent/AgentTestInbox.h"

namespace {

constexpr int64_t kNow = 1700000000;

HostDataSet Endpoint(const std::string& type, const std::string& ip, uint16_t port, int64_t lastActivity = kNow) {
  HostDataSet host(type, 0, "", ip, port, "", "", 0);
  host.lastActivity = lastActivity;
  return host;
}

std::vector<std::string> Describe(const HostList& hosts) {
  std::vector<std::string> out;
  for (const HostDataSet& host : hosts)
    out.push_back(host.HostType + "@" + host.HostIP + ":" + std::to_string(host.HostPort));
  return out;
}

class HostTables : public ::testing::Test {
 protected:
  // A peer filed in the agent's table; the table owns it.
  CloudUser* AddPeer(uint32_t id, const std::string& userName = "") {
    auto* peer = new CloudUser(id);
    peer->exchange.certificate.UserName = userName;
    EXPECT_TRUE(AddIndexable(agent_.CloudUsers(), id, peer));
    return peer;
  }

  ScratchFolder folder_;
  AgentTestInbox application_;
  ClientCoreAgent agent_{&AgentTestInbox::Collect, &application_, folder_.File("agent.log")};
};

TEST_F(HostTables, PeerEndpointsLiveThirtySecondsOfSilence) {
  const struct {
    int64_t silentSeconds;
    bool kept;
  } cases[] = {{0, true}, {30, true}, {31, false}, {600, false}};
  for (const auto& c : cases) {
    CloudUser peer(5);
    peer.endpoints.push_back(Endpoint("35", "10.0.0.1", 4000, kNow - c.silentSeconds));
    peer.endpoints.push_back(Endpoint("35", "10.0.0.2", 4000, kNow));
    agent_.RemoveDeadUDPConnections(kNow, &peer);
    EXPECT_EQ(peer.endpoints.size(), c.kept ? 2u : 1u) << c.silentSeconds;
    EXPECT_EQ(peer.endpoints.back().HostIP, "10.0.0.2");
  }
}

TEST_F(HostTables, APeerWithoutEndpointsGoesBadAfterTwentySeconds) {
  const struct {
    bool hasEndpoint;
    int64_t idleSeconds;
    bool bad;
  } cases[] = {{false, 0, false}, {false, 20, false}, {false, 21, true}, {true, 100, false}};
  for (const auto& c : cases) {
    CloudUser peer(5);
    peer.lastActivity = kNow - c.idleSeconds;
    if (c.hasEndpoint) peer.endpoints.push_back(Endpoint("35", "10.0.0.1", 4000));
    EXPECT_EQ(agent_.IsBadHost(kNow, &peer), c.bad) << c.hasEndpoint << " " << c.idleSeconds;
  }
}

TEST_F(HostTables, OwnHostsAreAddedOnceEach) {
  const struct {
    const char* type;
    uint16_t port;
    const char* ip;
    int added;
  } steps[] = {
      {"36", 5000, "192.168.1.20", 1},
      {"36", 5000, "192.168.1.20", 0},  // touched, not added again
      {"34", 5000, "192.168.1.20", 1},  // another type is another entry
      {"36", 0, "192.168.1.21", 0},     // port 0 never enters
  };
  for (const auto& s : steps) EXPECT_EQ(agent_.AddMyHost(s.type, s.port, s.ip, 0), s.added) << s.type << s.port;

  std::list<std::string> ownAddresses;
  getAll_IpAdresses(ownAddresses);
  EXPECT_EQ(agent_.AddMyHost("36", 6000, "", 0), static_cast<int>(ownAddresses.size()));
  HostList copy;
  agent_.CopyMyHosts(copy);
  ASSERT_EQ(copy.size(), 2 + ownAddresses.size());
  for (const HostDataSet& host : copy) EXPECT_NE(host.HostIP.rfind("127.", 0), 0u) << "loopback is never an own host";
}

TEST_F(HostTables, RelayerAndWebServiceHostsAreTouchedNotDoubled) {
  for (int round = 0; round < 2; ++round) {
    agent_.AddRelayerHost("34", 4000000000u, "MAC", "10.1.1.1", 7000, "", "");
    agent_.AddWebServiceHost("22", 1, "MAC", "service.example", 80, "key", "", "/api");
  }
  agent_.AddRelayerHost("34", 4000000000u, "MAC", "", 7000, "", "");  // no address: nothing
  EXPECT_EQ(Describe(agent_.CopyRelayerHosts()), std::vector<std::string>{"34@10.1.1.1:7000"});
  ASSERT_EQ(agent_.Builder().WebServiceHosts().size(), 1u);
  EXPECT_EQ(agent_.Builder().WebServiceHosts().front().HttpRessourcePath, "/api");
}

TEST_F(HostTables, ARefreshedEndpointBecomesTheBestOnce) {
  CloudUser* peer = AddPeer(9);
  peer->endpoints = {Endpoint("36", "10.0.0.1", 4000), Endpoint("36", "10.0.0.2", 4000)};
  peer->lastActivity = kNow - 100;
  EXPECT_TRUE(agent_.RefreshUDPEndpoint(peer, "10.0.0.1", 4000, false));
  EXPECT_EQ(Describe(peer->endpoints), (std::vector<std::string>{"36@10.0.0.2:4000", "35@10.0.0.1:4000"}));
  EXPECT_EQ(peer->endpoints.back().UserNumericID, 9u);
  EXPECT_GT(peer->lastActivity, kNow);
  EXPECT_FALSE(agent_.RefreshUDPEndpoint(nullptr, "10.0.0.1", 4000, false));
}

TEST_F(HostTables, AFailedEndpointLeavesEveryPeerAndTheOwnList) {
  CloudUser* first = AddPeer(3);
  CloudUser* second = AddPeer(8);
  first->endpoints = {Endpoint("35", "10.0.0.1", 4000), Endpoint("35", "10.0.0.1", 4001)};
  second->endpoints = {Endpoint("34", "10.0.0.1", 4000)};
  agent_.CloudUsers()[5] = nullptr;  // an emptied entry is dropped on the way
  agent_.AddMyHost("34", 4000, "10.0.0.1", 0);
  agent_.AddMyHost("36", 4000, "10.0.0.2", 0);

  agent_.ForgetUDPEndpoint("10.0.0.1", 4000);
  EXPECT_EQ(Describe(first->endpoints), std::vector<std::string>{"35@10.0.0.1:4001"});
  EXPECT_TRUE(second->endpoints.empty());
  EXPECT_EQ(agent_.CloudUsers().count(5), 0u);
  HostList own;
  agent_.CopyMyHosts(own);
  EXPECT_EQ(Describe(own), std::vector<std::string>{"36@10.0.0.2:4000"});
}

TEST_F(HostTables, PeersAreFoundByNameInIdOrder) {
  AddPeer(20, "dave");
  AddPeer(10, "dave");
  AddPeer(15, "erin");
  agent_.CloudUsers()[1] = nullptr;
  CloudUser* found = agent_.FindCloudUserByName("dave");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->numericUserID, 10u);
  EXPECT_EQ(agent_.FindCloudUserByName("Dave"), nullptr);
  EXPECT_EQ(agent_.CloudUsers().count(1), 0u);
}

// A peer with a session cipher on the agent's side, and the same cipher on
// the peer's own side to read what arrives.
class SendToHost : public HostTables {
 protected:
  static constexpr uint32_t kOwnId = 77;
  static constexpr uint32_t kPeerId = 900;

  void SetUp() override {
    agent_.Initialize("agent under test", 0);
    agent_.StartUDPRemoteReceiver(0);
    agent_.SetMyID(kOwnId);
    peerPort_ = static_cast<uint16_t>(receiver_.StartRandomPortReceiver(&AgentTestInbox::Collect, &inbox_));
    ASSERT_GT(peerPort_, 0);
    exchange_.suite = kSessionSuite;
    exchange_.SessionID = 31;
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const uint8_t iv[16] = {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    Base64EncodeToString(key, 16, exchange_.KeyText);
    Base64EncodeToString(iv, 16, exchange_.IVText);
  }
  void TearDown() override {
    receiver_.StopReceiver();
    agent_.StopNetworkAgentRoutine();
  }

  AgentTestInbox inbox_;
  NetDatagramModule receiver_{""};
  uint16_t peerPort_ = 0;
  RequestInfos exchange_;
};

TEST_F(SendToHost, OnlyAPeerWithACipherAndAnEndpointIsSentTo) {
  const std::string text = "for the peer";
  const auto* payload = reinterpret_cast<const uint8_t*>(text.c_str());
  const uint32_t length = static_cast<uint32_t>(text.size() + 1);

  CloudUser* withoutCipher = AddPeer(kPeerId);
  withoutCipher->endpoints.push_back(Endpoint("35", "127.0.0.1", peerPort_));
  EXPECT_FALSE(agent_.SendToHost(withoutCipher, 150, payload, length, true, 0, true));
  EXPECT_FALSE(agent_.SendToHost(withoutCipher, 150, payload, length, false, 0, true));

  CloudUser* withoutEndpoint = AddPeer(kPeerId + 2);
  ASSERT_TRUE(withoutEndpoint->CreateSession(exchange_, kOwnId));
  EXPECT_FALSE(agent_.SendToHost(withoutEndpoint, 150, payload, length, true, 0, true));
  withoutEndpoint->endpoints.push_back(Endpoint("35", "127.0.0.1", 0));
  EXPECT_FALSE(agent_.SendToHost(withoutEndpoint, 150, payload, length, true, 0, true)) << "best endpoint has port 0";

  ASSERT_TRUE(withoutCipher->CreateSession(exchange_, kOwnId));
  const uint32_t groupBefore = agent_.GroupCounter();
  ASSERT_TRUE(agent_.SendToHost(withoutCipher, 150, payload, length, true, 0, true));
  const auto received = inbox_.WaitFor(1);
  ASSERT_EQ(received.size(), 1u) << "only the last send went out";
  const job_unit_context& message = received[0];
  EXPECT_EQ(message.message_code, 150);
  EXPECT_EQ(message.Receiver_ID, kPeerId);
  EXPECT_EQ(message.session_ssrc, agent_.SessionSSRC());
  EXPECT_EQ(message.remote_port, agent_.ReceiverPortC());
  EXPECT_EQ(message.group_timestamp % 2, 0u) << "the lower id encrypts under even numbers";
  EXPECT_GE(message.group_timestamp, groupBefore);
  EXPECT_EQ(agent_.GroupCounter(), message.group_timestamp + 1) << "the counter moves past the number used";

  // The peer decrypts under the message's group_timestamp.
  CloudUser ownAsSeenByPeer(kOwnId);
  ASSERT_TRUE(ownAsSeenByPeer.CreateSession(exchange_, kPeerId));
  std::vector<uint8_t> plain(message.length);
  ASSERT_TRUE(ownAsSeenByPeer.Crypt(message.data_buffer, message.group_timestamp, message.length, plain.data()));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(plain.data())), text);
}

}  // namespace
