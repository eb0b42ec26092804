// The client agent's upkeep of peers' endpoints and contacts' best links,
// its session counts and the end of a login.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "agent/ClientCoreAgent.h"
#include "agent/records/NetworkSession.h"
#include "common/base/SteadyMilliseconds.h"
#include "testsupport/TestSupport.h"
#include "testsupport/agent/AgentTestInbox.h"

namespace {

class Endpoints : public ::testing::Test {
 protected:
  CloudUser* AddPeer(uint32_t id, const char* userType) {
    auto* peer = new CloudUser(id);
    peer->exchange.certificate.UserTypeText = userType;
    agent_.CloudUsers()[id] = peer;
    return peer;
  }
  NetworkContact* AddContact(uint32_t id) {
    auto* contact = new NetworkContact();
    agent_.Contacts()[id] = contact;
    return contact;
  }
  static std::string Link(const NetworkContact* contact) {
    return contact->endpoint.HostIP + ":" + std::to_string(contact->endpoint.HostPort);
  }

  ScratchFolder folder_;
  AgentTestInbox application_;
  ClientCoreAgent agent_{&AgentTestInbox::Collect, &application_, folder_.File("agent.log")};
};

TEST_F(Endpoints, ARefreshMovesTheBestLinkOnlyWhenThereIsNoneOrWhenForced) {
  CloudUser* peer = AddPeer(9, "2");
  NetworkContact* contact = AddContact(9);
  peer->endpoints.emplace_back("36", 9, "", "10.0.0.1", 4000, "", "", 0);

  agent_.RefreshUDPEndpoint(peer, "10.0.0.2", 4000, false);
  EXPECT_EQ(Link(contact), "10.0.0.2:4000") << "no usable link before";
  agent_.RefreshUDPEndpoint(peer, "10.0.0.3", 4000, false);
  EXPECT_EQ(Link(contact), "10.0.0.2:4000") << "a usable link stays unless forced";
  agent_.RefreshUDPEndpoint(peer, "10.0.0.3", 4000, true);
  EXPECT_EQ(Link(contact), "10.0.0.3:4000");
  EXPECT_EQ(peer->endpoints.size(), 3u) << "refreshing an endpoint replaces it";
  EXPECT_NE(ReadWholeFile(folder_.File("agent.log")).find("SETTING BEST UDP LINK"), std::string::npos);

  agent_.ForgetUDPEndpoint("10.0.0.3", 4000);
  EXPECT_EQ(peer->endpoints.size(), 2u);
  EXPECT_EQ(Link(contact), "10.0.0.2:4000") << "the forgotten link gives way to the newest endpoint";
  agent_.ForgetUDPEndpoint("10.0.0.1", 4000);
  EXPECT_EQ(Link(contact), "10.0.0.2:4000") << "forgetting another endpoint keeps the link";
}

TEST_F(Endpoints, AnEndpointsOwnerIsFoundWithRecordersFirstWhenAsked) {
  for (auto [id, type] : std::vector<std::pair<uint32_t, const char*>>{{3, "2"}, {5, "34"}, {8, "2"}})
    AddPeer(id, type)->endpoints.emplace_back("35", id, "", "10.0.0.9", 5000, "", "", 0);
  AddPeer(12, "2")->endpoints.emplace_back("35", 12, "", "10.0.0.7", 5000, "", "", 0);
  agent_.CloudUsers()[4] = nullptr;
  int count = -1;
  EXPECT_EQ(agent_.FindCloudUserByEndpoint("10.0.0.9", 5000, count, false)->numericUserID, 8u);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(agent_.CloudUsers().count(4), 0u) << "an emptied entry is erased on the way";
  EXPECT_EQ(agent_.FindCloudUserByEndpoint("10.0.0.9", 5000, count, true)->numericUserID, 5u);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(agent_.FindCloudUserByEndpoint("10.0.0.7", 5000, count, true)->numericUserID, 12u);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(agent_.FindCloudUserByEndpoint("10.0.0.1", 5000, count, false), nullptr);
}

TEST_F(Endpoints, SessionCountsLeaveExpiredSessionsOut) {
  NetworkContact* contact = AddContact(9);
  auto* live = new NetworkSession(1);
  auto* expired = new NetworkSession(2);
  expired->activityMs = SteadyMilliseconds() - 100000;
  contact->sessions[1] = live;
  contact->sessions[2] = expired;
  contact->sessionRequests[3] = new RequestInfos();
  AddContact(10);
  EXPECT_EQ(agent_.GetContactSessionCount(9), 1);
  EXPECT_EQ(agent_.GetContactSessionCount(11), 0);
  EXPECT_EQ(agent_.GetActiveSessionCount(), 1);
  EXPECT_EQ(agent_.GetSessionEntryCount(), 2);
}

TEST_F(Endpoints, AnAppMessageCarriesTheOwnIdentity) {
  agent_.SetMyID(501);
  agent_.PostAppMessage(183, "bob", true);
  const auto received = application_.WaitFor(1);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].message_code, 183);
  EXPECT_EQ(received[0].datatype, 2);
  EXPECT_TRUE(received[0].abort);
  EXPECT_EQ(received[0].Sender_ID, 501u);
  EXPECT_EQ(received[0].Receiver_ID, 501u);
  EXPECT_EQ(received[0].session_ssrc, agent_.SessionSSRC());
  EXPECT_EQ(received[0].message_text, "bob");
  EXPECT_EQ(received[0].data_buffer, nullptr);
}

TEST_F(Endpoints, TheUserHostsAreFetchedOnlyForANamedUser) {
  std::vector<std::string> started;
  agent_.SetWorkerTaskObserver([&started](const WorkerTaskContext& task) {
    started.push_back(std::to_string(task.type) + " " + (task.user ? task.user->UserName : "-"));
  });
  agent_.ConnectToUserHosts("b", 7);
  agent_.ConnectToUserHosts("bob", 7);
  EXPECT_EQ(started, std::vector<std::string>{"6 bob"});
}

TEST_F(Endpoints, TheEndOfALoginForgetsTheIdentityAndThePeers) {
  agent_.SetMyID(501);
  agent_.AddMyHost("36", 4000, "10.0.0.1", 0);
  agent_.AddRelayerHost("34", 4000000000u, "MAC", "10.0.0.2", 5000, "", "");
  agent_.AddWebServiceHost("22", 1, "MAC", "web.example", 80, "key", "", "/api");
  AddPeer(9, "2");
  AddContact(9);
  agent_.Logout();
  EXPECT_FALSE(agent_.IsRegistered());
  EXPECT_EQ(agent_.GetMyNumericID(), 0u);
  HostList own;
  agent_.CopyMyHosts(own);
  EXPECT_TRUE(own.empty());
  EXPECT_TRUE(agent_.CopyRelayerHosts().empty());
  EXPECT_TRUE(agent_.Builder().WebServiceHosts().empty());
  EXPECT_TRUE(agent_.CloudUsers().empty());
  EXPECT_EQ(agent_.Contacts().size(), 1u) << "contacts stay";
}

}  // namespace
