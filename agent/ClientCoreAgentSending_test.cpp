// The client agent's sending to contacts, sessions and peers, and its replies
// to requests from an address, over loopback on system-chosen ports. The far
// side reads what arrives with its own copy of each session key, decrypting
// under the group number that the message carries.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "agent/ClientCoreAgent.h"
#include "agent/ContactTable.h"
#include "agent/records/NetworkContact.h"
#include "agent/records/NetworkSession.h"
#include "testsupport/TestSupport.h"
#include "testsupport/agent/AgentTestInbox.h"
#include "testsupport/agent/SessionTestKeys.h"

namespace {

constexpr uint32_t kOwnId = 77;  // below every peer's id: this side encrypts under even numbers
constexpr const char* kLoopback = "127.0.0.1";
constexpr const char* kFailureLine = "  ---FAILURE:::ERROR      SEND_RemoteContact :: Local=77 ----- _receiver_id =";

std::vector<uint8_t> DecryptAsPeer(const job_unit_context& message, uint32_t peerId, uint8_t seed) {
  return DecryptAsPeer(message, peerId, kOwnId, seed);
}

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end() + 1); }

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(reinterpret_cast<const char*>(bytes.data())); }

// The agent, registered, with its receivers up, and two far ends.
class ClientSending : public ::testing::Test {
 protected:
  void SetUp() override {
    agent_.Initialize("agent under test", 0);
    agent_.StartUDPRemoteReceiver(0);
    agent_.SetMyID(kOwnId);
    portA_ = static_cast<uint16_t>(farA_.StartRandomPortReceiver(&AgentTestInbox::Collect, &inboxA_));
    portB_ = static_cast<uint16_t>(farB_.StartRandomPortReceiver(&AgentTestInbox::Collect, &inboxB_));
    ASSERT_GT(portA_, 0);
    ASSERT_GT(portB_, 0);
  }
  void TearDown() override {
    farA_.StopReceiver();
    farB_.StopReceiver();
    agent_.StopNetworkAgentRoutine();
  }

  NetworkContact& AddContact(uint32_t id, const std::string& ip, uint16_t port) {
    UserContactInfos user;
    user.UserNumericID = id;
    user.UserName = "user" + std::to_string(id);
    AddOrUpdateContact(&user, agent_.Contacts(), false);
    auto& contact = *static_cast<NetworkContact*>(agent_.Contacts().at(id));
    contact.endpoint = HostDataSet("35", id, "", ip, port, "", "", 0);
    return contact;
  }
  // A ready session under the contact, its key derived from `seed`.
  NetworkSession& AddSession(NetworkContact& contact, uint32_t sessionId, uint8_t seed) {
    auto* session = new NetworkSession(sessionId);
    EXPECT_TRUE(session->Init(SeededExchange(sessionId, seed), kOwnId, contact.contactInfos.UserNumericID));
    EXPECT_TRUE(AddIndexable(contact.sessions, sessionId, session));
    return *session;
  }
  CloudUser& AddPeer(uint32_t id, const std::string& userType, uint16_t port, uint8_t seed) {
    auto* peer = new CloudUser(id);
    peer->exchange.certificate.UserTypeText = userType;
    peer->endpoints.emplace_back("35", id, "", kLoopback, port, "", "", 0);
    EXPECT_TRUE(peer->CreateSession(SeededExchange(0, seed), kOwnId));
    EXPECT_TRUE(AddIndexable(agent_.CloudUsers(), id, peer));
    return *peer;
  }
  std::string LogText() const { return ReadWholeFile(folder_.File("agent.log")); }

  ScratchFolder folder_;
  AgentTestInbox application_;
  ClientCoreAgent agent_{&AgentTestInbox::Collect, &application_, folder_.File("agent.log")};
  AgentTestInbox inboxA_, inboxB_;
  NetDatagramModule farA_{""}, farB_{""};
  uint16_t portA_ = 0, portB_ = 0;
};

TEST_F(ClientSending, AContactGetsTheMessageUnderItsSessionKeyOrAsItIs) {
  AddSession(AddContact(900, kLoopback, portA_), 31, 1);
  std::vector<uint8_t> data = Bytes("TERMINATION_STATUS_FINISHED");
  const std::vector<uint8_t> original = data;
  uint32_t sequence = 5, counter = 5;

  EXPECT_GT(agent_.SEND_RemoteContact(900, 139, 2, 31, sequence, counter, data.data(), data.size(), true, true), 0);
  EXPECT_EQ(data, original) << "the caller's data never changes";
  EXPECT_EQ(counter, 6u);
  EXPECT_GT(agent_.SEND_RemoteContact(900, 167, 2, 31, sequence, counter, data.data(), data.size(), false, false), 0);

  const auto received = inboxA_.WaitFor(2);
  ASSERT_EQ(received.size(), 2u);
  const job_unit_context& encrypted = received[0];
  EXPECT_EQ(encrypted.message_code, 139);
  EXPECT_EQ(encrypted.datatype, 2);
  EXPECT_EQ(encrypted.Sender_ID, kOwnId);
  EXPECT_EQ(encrypted.Receiver_ID, 900u);
  EXPECT_EQ(encrypted.session_ssrc, 31u);
  EXPECT_EQ(encrypted.Seqnumber, 5u);
  EXPECT_EQ(encrypted.group_timestamp, 6u) << "the next even number above the proposal 5";
  EXPECT_EQ(encrypted.remote_port, agent_.ReceiverPortC());
  EXPECT_NE(std::vector<uint8_t>(encrypted.data_buffer, encrypted.data_buffer + encrypted.length), original);
  EXPECT_EQ(DecryptAsPeer(encrypted, 900, 1), original);

  const job_unit_context& plain = received[1];
  EXPECT_EQ(plain.message_code, 167);
  EXPECT_EQ(plain.group_timestamp, 6u) << "the caller's counter as it stands";
  EXPECT_EQ(std::vector<uint8_t>(plain.data_buffer, plain.data_buffer + plain.length), original);
  EXPECT_EQ(counter, 7u);
  EXPECT_EQ(sequence, 7u);
  EXPECT_NE(LogText().find("  SEND_RemoteContact [139] sender=77 -- dest=900 -- IP=127.0.0.1 -- size="),
            std::string::npos);
  EXPECT_EQ(LogText().find("  SEND_RemoteContact [167]"), std::string::npos) << "logged only when asked";
}

TEST_F(ClientSending, AMessageThatCannotGoAsAskedDoesNotGoAtAll) {
  NetworkContact& contact = AddContact(900, kLoopback, portA_);
  AddSession(contact, 31, 1);
  AddIndexable(contact.sessions, 32, new NetworkSession(32));  // never initialised: not ready
  AddSession(contact, 33, 3).highestOwnMessageNumber = 0xFFFFFFFEu;  // no even number left
  AddContact(901, "1.2.3.", portA_);
  AddContact(902, kLoopback, 0);

  const struct {
    const char* label;
    uint32_t destination;
    uint32_t session;
    bool encrypt;
    const char* reason;  // the end of the failure line, after the receiver id
  } cases[] = {
      {"no such session", 900, 99, true, "900------ session=99 cannot encrypt: nothing sent "},
      {"cipher not ready", 900, 32, true, "900------ session=32 cannot encrypt: nothing sent "},
      {"numbers used up", 900, 33, true, "900------ session=33 cannot encrypt: nothing sent "},
      {"link of 6 characters", 901, 31, false, "901------ "},
      {"link with port 0", 902, 31, false, "902------ "},
      {"unknown contact", 903, 31, true, "903------ "},
  };
  std::vector<uint8_t> data = Bytes("secret call text");
  const std::vector<uint8_t> original = data;
  for (const auto& c : cases) {
    uint32_t sequence = 5, counter = 5;
    EXPECT_EQ(agent_.SEND_RemoteContact(c.destination, 139, 2, c.session, sequence, counter, data.data(), data.size(),
                                        c.encrypt, true),
              0)
        << c.label;
    EXPECT_EQ(data, original) << c.label;
    EXPECT_EQ(sequence, 5u) << c.label;
    EXPECT_EQ(counter, 5u) << c.label;
    EXPECT_NE(LogText().find(std::string(kFailureLine) + c.reason), std::string::npos) << c.label;
  }

  // Anything sent above would arrive before this.
  uint32_t sequence = 5, counter = 5;
  const std::vector<uint8_t> last = Bytes("the only message");
  ASSERT_GT(agent_.SEND_RemoteContact(900, 140, 2, 31, sequence, counter, last.data(), last.size(), true, false), 0);
  const auto received = inboxA_.WaitFor(1);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].message_code, 140);
  EXPECT_EQ(DecryptAsPeer(received[0], 900, 1), last);
}

TEST_F(ClientSending, EverySessionOfEveryContactGetsItsOwnCopy) {
  AddSession(AddContact(900, kLoopback, portA_), 31, 1);
  NetworkContact& second = AddContact(901, kLoopback, portB_);
  AddSession(second, 32, 2);
  AddSession(second, 42, 4);
  std::vector<uint8_t> bundle(1400);  // two datagrams
  for (size_t i = 0; i < bundle.size(); ++i) bundle[i] = static_cast<uint8_t>(i * 7);
  const std::vector<uint8_t> original = bundle;

  // A media frame proposes its audio time stamp; both frames carry the same.
  for (int frame = 0; frame < 2; ++frame) {
    uint32_t sequence = 100, proposed = 3000;
    EXPECT_GT(agent_.SendToAllContactSessions(217, 100, sequence, proposed, bundle.data(), bundle.size(), 0), 0);
    EXPECT_EQ(sequence, 104u) << "the last contact sent two messages of two datagrams";
    EXPECT_EQ(proposed, 3002u);
  }
  EXPECT_EQ(bundle, original);

  const auto first = inboxA_.WaitFor(2);
  const auto others = inboxB_.WaitFor(4);
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(others.size(), 4u);
  const struct {
    const job_unit_context& message;
    uint32_t contact, session;
    uint8_t seed;
    uint32_t sequence, messageNumber;
  } expected[] = {
      {first[0], 900, 31, 1, 100, 3000}, {first[1], 900, 31, 1, 100, 3002},
      {others[0], 901, 32, 2, 100, 3000}, {others[1], 901, 42, 4, 102, 3000},
      {others[2], 901, 32, 2, 100, 3002}, {others[3], 901, 42, 4, 102, 3002},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(std::to_string(e.session) + "/" + std::to_string(e.messageNumber));
    EXPECT_EQ(e.message.message_code, 217);
    EXPECT_EQ(e.message.datatype, 100);
    EXPECT_EQ(e.message.Receiver_ID, e.contact);
    EXPECT_EQ(e.message.session_ssrc, e.session);
    EXPECT_EQ(e.message.Seqnumber, e.sequence);
    EXPECT_EQ(e.message.group_timestamp, e.messageNumber);
    EXPECT_EQ(DecryptAsPeer(e.message, e.contact, e.seed), original);
  }
}

TEST_F(ClientSending, SessionsThatCannotEncryptAreSkipped) {
  AddSession(AddContact(900, kLoopback, portA_), 31, 1).highestOwnMessageNumber = 0xFFFFFFFEu;
  NetworkContact& second = AddContact(901, kLoopback, portB_);
  const std::vector<uint8_t> data = Bytes("to every session");
  uint32_t sequence = 5, counter = 5;
  EXPECT_EQ(agent_.SendToAllContactSessions(142, 2, sequence, counter, data.data(), data.size(), 0), 0)
      << "nothing could be sent";
  EXPECT_EQ(sequence, 5u);

  AddSession(second, 32, 2);
  EXPECT_EQ(agent_.SendToAllContactSessions(142, 2, sequence, counter, data.data(), data.size(), 1), 0)
      << "no session is of another kind";
  EXPECT_GT(agent_.SendToAllContactSessions(142, 2, sequence, counter, data.data(), data.size(), 0), 0);
  const auto received = inboxB_.WaitFor(1);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].group_timestamp, 6u);
  EXPECT_EQ(DecryptAsPeer(received[0], 901, 2), data);
  EXPECT_TRUE(inboxA_.WaitFor(0).empty());
}

TEST_F(ClientSending, PeersAreChosenByTheTwoFlags) {
  AddPeer(500, "34", portA_, 5);  // a recorder
  AddPeer(600, "1", portB_, 6);
  const struct {
    bool includeRecorders, recordersOnly;
    const char* text;
  } cases[] = {
      {true, true, "recorders only"},
      {true, false, "every peer"},
      {false, false, "not recorders"},
      {false, true, "not recorders either"},
      {true, false, "end"},  // anything sent above arrives before this
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> data = Bytes(c.text);
    agent_.SendToPeers(75, data.data(), data.size(), c.includeRecorders, c.recordersOnly);
  }
  const struct {
    AgentTestInbox& inbox;
    uint32_t peer;
    uint8_t seed;
    std::vector<std::string> texts;
  } expected[] = {
      {inboxA_, 500, 5, {"recorders only", "every peer", "end"}},
      {inboxB_, 600, 6, {"every peer", "not recorders", "not recorders either", "end"}},
  };
  for (const auto& e : expected) {
    std::vector<std::string> texts;
    for (const job_unit_context& message : e.inbox.WaitFor(e.texts.size())) {
      EXPECT_EQ(message.message_code, 75);
      EXPECT_EQ(message.session_ssrc, agent_.SessionSSRC());
      texts.push_back(Text(DecryptAsPeer(message, e.peer, e.seed)));
    }
    EXPECT_EQ(texts, e.texts) << e.peer;
  }
}

TEST_F(ClientSending, AReplyToARequestFromAnAddressLeavesFromReceiverB) {
  job_unit_context request;
  request.datatype = 2;
  request.Str = kLoopback;
  request.remote_port = portA_;
  const std::vector<uint8_t> text = Bytes("RESPONSE::OK");
  uint32_t messageCounter = 9, sequenceCounter = 9;
  EXPECT_TRUE(agent_.SendReply(request, 120, request.Str, request.remote_port, 900, 31, messageCounter,
                               sequenceCounter, text.data(), text.size(), 2));
  const auto received = inboxA_.WaitFor(2);
  ASSERT_EQ(received.size(), 2u) << "two copies";
  for (const job_unit_context& reply : received) {
    EXPECT_EQ(reply.remote_port, agent_.ReceiverPortB());
    EXPECT_EQ(reply.message_code, 120);
    EXPECT_EQ(reply.Receiver_ID, 900u);
    EXPECT_EQ(reply.session_ssrc, 31u);
    EXPECT_EQ(std::vector<uint8_t>(reply.data_buffer, reply.data_buffer + reply.length), text);
  }
  job_unit_context queued;
  EXPECT_FALSE(agent_.isBridgePackageFound(31, queued)) << "never queued for the bridge";
}

TEST(BridgeSequence, AfterFourBillionComesFourBillionAndOneThenTwo) {
  uint32_t stored = 4000000000u;
  EXPECT_EQ(AdvanceBridgeSequenceNumber(stored), 4000000001u);
  EXPECT_EQ(AdvanceBridgeSequenceNumber(stored), 2u);
}

}  // namespace
