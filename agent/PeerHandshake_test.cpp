// The peer handshake between two real agents on loopback, certified by the
// stand-in web service as two users; the responder is seen through a
// recording UDP forwarder.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "agent/ClientCoreAgent.h"
#include "agent/PeerHandshake.h"
#include "agent/records/NetworkContact.h"
#include "common/base/Base64.h"
#include "common/crypto/Sha1Digest.h"
#include "common/net/DatagramHeader.h"
#include "testsupport/RecordingUdpForwarder.h"
#include "testsupport/SignallingDatagram.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WebServiceStandIn.h"
#include "testsupport/agent/AgentTestInbox.h"

namespace {

constexpr uint32_t kAliceId = 1001;
constexpr uint32_t kBobId = 1002;
constexpr const char* kAliceKey = "alice-traffic-key-7Q";
constexpr const char* kBobKey = "bob-traffic-key-3M";
constexpr uint8_t kCertRequest = 65, kCertAnswer = 66, kChannelRequest = 67, kChannelAnswer = 68;
constexpr uint8_t kBindingRequest = 70, kBindingAnswer = 71, kBindingDestroy = 72;

std::string UserJson(const std::string& name, uint32_t id, const std::string& key, const std::string& type,
                     const std::string& login) {
  return "\"" + name + "\": {\"Name\": \"" + name + " Full\", \"UserNumID\": \"" + std::to_string(id) +
         "\", \"TrafficFogKey\": \"" + key + "\", \"TypeOfUser\": \"" + type +
         "\", \"CertificateUserLoginTime\": \"" + login + "\"}";
}

DatagramHeader HeaderOf(const std::vector<uint8_t>& bytes) {
  DatagramHeader header;
  ParseDatagramHeader(bytes.data(), bytes.size(), header);
  return header;
}

std::vector<uint8_t> Datagram(uint8_t code, uint32_t sender, uint32_t receiver, uint32_t group,
                              const std::vector<uint8_t>& payload) {
  return SignallingDatagram(code, sender, receiver, 4242, group, payload);
}

std::vector<uint8_t> Bytes(const std::string& text, bool withNul) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  if (withNul) bytes.push_back(0);
  return bytes;
}

std::string KeyBytes(const NetworkSession& session) {
  return std::string(reinterpret_cast<const char*>(session.key.get()), static_cast<size_t>(session.keyLength));
}

// One certified agent with its application inbox and its log.
struct Party {
  explicit Party(const std::string& logPath) : log(logPath), agent(&AgentTestInbox::Collect, &application, logPath) {}
  std::string log;
  AgentTestInbox application;
  ClientCoreAgent agent;
  std::vector<int> startedTasks;
  CloudUser* Peer(uint32_t id) { return agent.FindCloudUser(id); }
  std::string Log() const { return ReadWholeFile(log); }
};

class PeerHandshake : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(standIn_.Started()) << standIn_.Failure();
    ASSERT_TRUE(standIn_.Configure("{\"users\": {" + UserJson("alice", kAliceId, kAliceKey, "2", "1700000000") + ", " +
                                   UserJson("bob", kBobId, kBobKey, "2", "1700000000") + ", " +
                                   UserJson("rec", 1900, "rec-traffic-key", "34", "1700000000") + "}}"));
    alice_ = Certified("alice");
    bob_ = Certified("bob");
    forwarder_ = std::make_unique<RecordingUdpForwarder>(static_cast<uint16_t>(bob_->agent.ReceiverPortA()));
    ASSERT_NE(forwarder_->Port(), 0);
  }
  void TearDown() override {
    for (Party* party : {alice_.get(), bob_.get()}) {
      if (party != nullptr) party->agent.StopNetworkAgentRoutine();
    }
  }

  std::unique_ptr<Party> Certified(const std::string& name) {
    auto party = std::make_unique<Party>(folder_.File(name + ".log"));
    party->agent.Initialize(name, 0);
    party->agent.StartUDPRemoteReceiver(0);
    party->agent.SetWorkerTaskObserver(
        [started = &party->startedTasks](const WorkerTaskContext& task) { started->push_back(task.type); });
    party->agent.AddWebServiceHost("22", 1, "MAC", standIn_.Host(), 80, standIn_.PublicKeyText(), "",
                                   WebServiceStandIn::kServicePath);
    Login(*party, name);
    return party;
  }
  void Login(Party& party, const std::string& name) {
    std::string numericId, userType, errorText;
    EXPECT_EQ(party.agent.RegisterAgentCertificate(LoginContext(), name, "front--sid--tok", numericId, userType,
                                                   errorText),
              ClientCoreAgent::kRegistered)
        << errorText;
  }

  // Runs both agents' steps until `done` holds or two seconds passed.
  bool Pump(const std::function<bool()>& done, Party* only = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
      for (Party* party : {alice_.get(), bob_.get()}) {
        if (only == nullptr || only == party) party->agent.RunAgentStep();
      }
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  void PumpFor(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    Pump([end] { return std::chrono::steady_clock::now() >= end; });
  }
  size_t Count(uint8_t code) const {
    size_t count = 0;
    for (const auto& datagram : forwarder_->Records()) count += HeaderOf(datagram.bytes).message_code == code;
    return count;
  }
  std::vector<RecordingUdpForwarder::Datagram> Recorded(uint8_t code) const {
    std::vector<RecordingUdpForwarder::Datagram> found;
    for (const auto& datagram : forwarder_->Records())
      if (HeaderOf(datagram.bytes).message_code == code) found.push_back(datagram);
    return found;
  }
  HostDataSet BobHost(const std::string& type = "35") const {
    return HostDataSet(type, kBobId, "", "127.0.0.1", forwarder_->Port(), "", "", 0);
  }
  // A whole handshake from alice to bob: true once the n-th BINDING_ANSWER
  // reached alice and the peers hold ciphers.
  bool Handshake(size_t answers) {
    if (!alice_->agent.RequestCertificate("ConnectNode", BobHost())) return false;
    return Pump([&] {
      CloudUser* atAlice = alice_->Peer(kBobId);
      return Count(kBindingAnswer) >= answers && atAlice != nullptr && !atAlice->endpoints.empty() &&
             atAlice->endpoints.back().HostPort == forwarder_->Port();
    });
  }
  // The binding text (or any text) under alice's cipher for bob, with a fresh
  // number of alice's.
  std::vector<uint8_t> FromAlice(uint8_t code, const std::vector<uint8_t>& plain, uint32_t& number) {
    CloudUser* peer = alice_->Peer(kBobId);
    std::vector<uint8_t> sealed;
    EXPECT_TRUE(alice_->agent.EncryptForPeer(*peer, plain.data(), static_cast<uint32_t>(plain.size()), sealed, number));
    return Datagram(code, kAliceId, kBobId, number, sealed);
  }

  ScratchFolder folder_;
  WebServiceStandIn standIn_{folder_.Path()};
  std::unique_ptr<Party> alice_;
  std::unique_ptr<Party> bob_;
  std::unique_ptr<RecordingUdpForwarder> forwarder_;
};

TEST_F(PeerHandshake, BothSidesEndWithOneKeyAndTheResponderKeepsNothingBeforeTheChannelRequest) {
  ASSERT_TRUE(alice_->agent.RequestCertificate("ConnectNode", BobHost()));
  ASSERT_TRUE(Pump([&] { return Count(kCertAnswer) == 1; }, bob_.get()));
  EXPECT_EQ(bob_->agent.CloudUsers().size(), 0u) << "a CERT_REQST alone makes no peer";
  ASSERT_TRUE(Pump([&] {
    CloudUser* peer = alice_->Peer(kBobId);
    return Count(kBindingAnswer) == 1 && peer != nullptr && !peer->endpoints.empty();
  }));

  const auto requests = Recorded(kCertRequest);
  const auto answers = Recorded(kCertAnswer);
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_EQ(answers.size(), 1u);
  const std::set<int> receivers = {alice_->agent.ReceiverPortA(), alice_->agent.ReceiverPortB(),
                                   alice_->agent.ReceiverPortC()};
  EXPECT_TRUE(requests[0].towardTarget);
  EXPECT_EQ(receivers.count(requests[0].clientPort), 0u) << "CERT_REQST leaves from a transmitter of its own";
  EXPECT_FALSE(answers[0].towardTarget);
  EXPECT_EQ(answers[0].clientPort, requests[0].clientPort);
  EXPECT_EQ(Recorded(kChannelRequest).at(0).clientPort, alice_->agent.ReceiverPortC());

  const auto sealed = Recorded(kChannelAnswer);
  ASSERT_EQ(sealed.size(), 1u);
  EXPECT_EQ(sealed[0].bytes.size(), 282u);
  EXPECT_EQ(HeaderOf(sealed[0].bytes).length, 256u);
  ASSERT_EQ(Recorded(kBindingRequest).size(), 1u);
  EXPECT_EQ(Recorded(kBindingRequest)[0].bytes.size(), 48u);
  EXPECT_EQ(Recorded(kBindingAnswer)[0].bytes.size(), 48u);

  CloudUser* atAlice = alice_->Peer(kBobId);
  CloudUser* atBob = bob_->Peer(kAliceId);
  ASSERT_TRUE(atAlice != nullptr && atAlice->session && atBob != nullptr && atBob->session);
  const std::string key = KeyBytes(*atAlice->session);
  ASSERT_EQ(key.size(), 16u);
  EXPECT_EQ(KeyBytes(*atBob->session), key);
  uint8_t digest[20];
  ASSERT_TRUE(ComputeSHA1Digest(key.data(), key.size(), digest));
  for (CloudUser* peer : {atAlice, atBob}) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(peer->session->iv.get()), 16),
              std::string(reinterpret_cast<const char*>(digest), 16));
  }
  EXPECT_FALSE(atBob->endpoints.empty());
  EXPECT_EQ(atAlice->endpoints.back().HostPort, forwarder_->Port());

  EXPECT_NE(alice_->Log().find("  ----IN.  SSSION_AES128_ACCEPT----LEN=256   Sender_ID=1002   addr=127.0.0.1"),
            std::string::npos);
  EXPECT_NE(bob_->Log().find("  --------IN.  CERT_REQST.----LEN="), std::string::npos);
  EXPECT_NE(bob_->Log().find("  --------IN.  _AES128CHANNEL_REQUEST.--- LEN="), std::string::npos);
  std::string keyText;
  Base64EncodeToString(reinterpret_cast<const uint8_t*>(key.data()), 16, keyText);
  for (Party* party : {alice_.get(), bob_.get()}) {
    const std::string log = party->Log();
    EXPECT_EQ(log.find("FAILED"), std::string::npos);
    for (const std::string& secret : {std::string(kAliceKey), std::string(kBobKey), keyText})
      EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
}

TEST_F(PeerHandshake, RepeatedHandshakesKeepTheCipherAndNeverRepeatANumberUntilANewLogin) {
  ASSERT_TRUE(Handshake(1));
  NetworkSession* cipher = alice_->Peer(kBobId)->session.get();
  const std::string key = KeyBytes(*cipher);
  for (size_t round = 2; round <= 4; ++round) {
    ASSERT_TRUE(Handshake(round)) << round;
    EXPECT_EQ(alice_->Peer(kBobId)->session.get(), cipher) << "the cipher stays, with its numbers";
    EXPECT_EQ(KeyBytes(*bob_->Peer(kAliceId)->session), key);
  }
  std::vector<uint32_t> numbers;
  for (const auto& datagram : Recorded(kBindingRequest)) numbers.push_back(HeaderOf(datagram.bytes).group_timestamp);
  ASSERT_EQ(numbers.size(), 4u);
  EXPECT_EQ(std::set<uint32_t>(numbers.begin(), numbers.end()).size(), numbers.size());
  EXPECT_EQ(bob_->Log().find("REBIND Detected"), std::string::npos);

  // Alice logs in anew: her next channel request carries a later login.
  ASSERT_TRUE(standIn_.Configure("{\"users\": {" + UserJson("alice", kAliceId, kAliceKey, "2", "1700000500") + ", " +
                                 UserJson("bob", kBobId, kBobKey, "2", "1700000000") + "}}"));
  Login(*alice_, "alice");
  ASSERT_TRUE(Handshake(5));
  EXPECT_NE(bob_->Log().find("REBIND Detected  AddCloudUser ID=1001"), std::string::npos);
  const std::string newKey = KeyBytes(*bob_->Peer(kAliceId)->session);
  EXPECT_NE(newKey, key);
  EXPECT_EQ(KeyBytes(*alice_->Peer(kBobId)->session), newKey);
}

TEST_F(PeerHandshake, CertificateRequestsGoOnlyToOtherUsersOverUdp) {
  EXPECT_FALSE(alice_->agent.RequestCertificate("ConnectNode", BobHost("25")));
  EXPECT_NE(alice_->Log().find("---------INVALID TRANSPORT TYPE---------"), std::string::npos);
  const std::string before = alice_->Log();
  EXPECT_FALSE(alice_->agent.RequestCertificate(
      "ConnectNode", HostDataSet("35", kAliceId, "", "127.0.0.1", forwarder_->Port(), "", "", 0)));
  EXPECT_EQ(alice_->Log(), before) << "the own id: no line";
  PumpFor(150);
  EXPECT_TRUE(forwarder_->Records().empty());
}

// Oversized certificate messages, and channel answers that must install
// nothing: each is sent from a socket of the test's own, which must hear
// nothing back.
TEST_F(PeerHandshake, RefusedHandshakeMessagesAnswerNothingAndChangeNothing) {
  ASSERT_TRUE(Handshake(1));
  const std::string key = KeyBytes(*alice_->Peer(kBobId)->session);
  std::string certificate;
  uint32_t certificateLength = 0;
  alice_->agent.Builder().GetMyCertificateText(certificate, certificateLength);

  // Oversized certificate messages to a fresh responder.
  bob_->agent.DropHost(bob_->Peer(kAliceId));
  for (uint8_t code : {kCertRequest, kChannelRequest}) {
    std::vector<uint8_t> payload = Bytes(certificate, false);
    payload.resize(10001, ' ');
    LoopbackUdpSocket sender;
    ASSERT_TRUE(sender.SendTo(static_cast<uint16_t>(bob_->agent.ReceiverPortA()),
                              Datagram(code, kAliceId, kBobId, 9, payload)));
    PumpFor(100);
    EXPECT_TRUE(sender.Receive(100).empty()) << int(code);
    EXPECT_EQ(bob_->Peer(kAliceId), nullptr) << int(code);
  }

  // Channel answers at alice. The recorded one is genuine; others are not.
  const std::vector<uint8_t> recorded = Recorded(kChannelAnswer).at(0).bytes;
  const std::vector<uint8_t> genuine(recorded.begin() + kDatagramHeaderSize, recorded.end());
  MsgBuilder third("");
  ASSERT_TRUE(third.GenerateKeyPair());
  RequestInfos thirdExchange;
  thirdExchange.suite = kSessionSuite;
  std::string thirdSealed, errorText;
  ASSERT_TRUE(third.CreateChannelRequestReply(kSessionSuite, &alice_->agent.Builder().MyCertificate(),
                                              &thirdExchange, thirdSealed, errorText, true));
  int thirdLength = 0;
  const MallocBytes thirdBytes = RSAModule::GetDecodedDatafromBase64(thirdSealed, thirdLength);
  ASSERT_TRUE(thirdBytes);
  const std::vector<uint8_t> thirdRaw(thirdBytes.get(), thirdBytes.get() + thirdLength);
  std::vector<uint8_t> large = genuine;
  large.resize(8000, 1);
  const std::vector<uint8_t> cut(genuine.begin(), genuine.begin() + 255);
  const struct {
    const char* name;
    uint32_t sender;
    std::vector<uint8_t> payload;
    bool awaited;
  } cases[] = {
      {"8,000 bytes", kBobId, large, true},
      {"cut to 255", kBobId, cut, true},
      {"unknown sender", 3333, genuine, true},
      {"no channel request pending", kBobId, genuine, false},
      {"sealed by a third user", kBobId, thirdRaw, true},
  };
  for (const auto& c : cases) {
    alice_->Peer(kBobId)->channelAnswerAwaited = c.awaited;
    const size_t requests = alice_->Peer(kBobId)->session->highestOwnMessageNumber;
    LoopbackUdpSocket sender;
    ASSERT_TRUE(sender.SendTo(static_cast<uint16_t>(alice_->agent.ReceiverPortC()),
                              Datagram(kChannelAnswer, c.sender, kAliceId, 11, c.payload)));
    PumpFor(100);
    EXPECT_TRUE(sender.Receive(50).empty()) << c.name;
    EXPECT_EQ(KeyBytes(*alice_->Peer(kBobId)->session), key) << c.name;
    EXPECT_EQ(alice_->Peer(kBobId)->session->highestOwnMessageNumber, requests) << c.name << ": no BINDING_REQUEST";
  }
  EXPECT_EQ(alice_->agent.CloudUsers().count(3333), 0u);
}

TEST_F(PeerHandshake, TheOwnCertificateSentBackMakesNoPeer) {
  std::string certificate;
  uint32_t length = 0;
  alice_->agent.Builder().GetMyCertificateText(certificate, length);
  for (uint8_t code : {kCertAnswer, kChannelRequest}) {
    LoopbackUdpSocket sender;
    ASSERT_TRUE(sender.SendTo(static_cast<uint16_t>(alice_->agent.ReceiverPortC()),
                              Datagram(code, kBobId, kAliceId, 9, Bytes(certificate, true))));
    PumpFor(100);
    EXPECT_TRUE(sender.Receive(50).empty()) << int(code);
    EXPECT_EQ(alice_->Peer(kAliceId), nullptr) << int(code);
  }
}

TEST_F(PeerHandshake, BindingRequestsMustCarryTheWholeTextUnderTheCipher) {
  ASSERT_TRUE(Handshake(1));
  const struct {
    const char* name;
    std::vector<uint8_t> plain;
    bool answered;
  } cases[] = {
      {"21 bytes", Bytes(std::string(kBindingText, kBindingTextLength), false), false},
      {"22 bytes", Bytes(kBindingText, true), true},
      {"513 bytes", std::vector<uint8_t>(513, 'x'), false},
      {"another text", Bytes("Vistrel-Path-Bound-22", true), false},
  };
  for (const auto& c : cases) {
    uint32_t number = 0;
    LoopbackUdpSocket sender;
    ASSERT_TRUE(sender.SendTo(static_cast<uint16_t>(bob_->agent.ReceiverPortA()),
                              FromAlice(kBindingRequest, c.plain, number)));
    PumpFor(100);
    const std::vector<uint8_t> answer = sender.Receive(50);
    EXPECT_EQ(!answer.empty(), c.answered) << c.name;
    if (!answer.empty()) {
      EXPECT_EQ(HeaderOf(answer).message_code, kBindingAnswer);
    }
  }
  EXPECT_NE(bob_->Log().find("REFUSED message code=70 datatype=2 Sender_ID=1001"), std::string::npos);
}

TEST_F(PeerHandshake, ReplayedBindingMessagesMoveNoEndpointAndDrawNoAnswer) {
  ASSERT_TRUE(Handshake(1));
  const uint16_t bobSeesAlice = bob_->Peer(kAliceId)->endpoints.back().HostPort;

  LoopbackUdpSocket elsewhere;
  const std::vector<uint8_t> request = Recorded(kBindingRequest).at(0).bytes;
  ASSERT_TRUE(elsewhere.SendTo(static_cast<uint16_t>(bob_->agent.ReceiverPortA()), request));
  const std::vector<uint8_t> answer = Recorded(kBindingAnswer).at(0).bytes;
  ASSERT_TRUE(elsewhere.SendTo(static_cast<uint16_t>(alice_->agent.ReceiverPortC()), answer));
  PumpFor(150);
  EXPECT_TRUE(elsewhere.Receive(50).empty());
  EXPECT_EQ(bob_->Peer(kAliceId)->endpoints.back().HostPort, bobSeesAlice);
  EXPECT_EQ(alice_->Peer(kBobId)->endpoints.back().HostPort, forwarder_->Port());

  uint32_t number = 0;
  ASSERT_TRUE(elsewhere.SendTo(static_cast<uint16_t>(bob_->agent.ReceiverPortA()),
                               FromAlice(kBindingRequest, Bytes(kBindingText, true), number)));
  ASSERT_TRUE(Pump([&] { return bob_->Peer(kAliceId)->endpoints.back().HostPort == elsewhere.Port(); }));
  EXPECT_EQ(HeaderOf(elsewhere.Receive(500)).message_code, kBindingAnswer);
}

// Sent by Alice's agent, so that it comes from where Bob has her bound.
TEST_F(PeerHandshake, BindingDestroyEndsThePeerOnlyWithTheOwnTrafficKey) {
  ASSERT_TRUE(Handshake(1));
  auto* contact = new NetworkContact();
  ASSERT_TRUE(AddIndexable(bob_->agent.Contacts(), kAliceId, contact));
  for (const std::string& key : {std::string(kAliceKey), std::string(kBobKey)}) {
    const std::vector<uint8_t> text = Bytes(key, true);
    ASSERT_TRUE(alice_->agent.SendToHost(alice_->Peer(kBobId), kBindingDestroy, text.data(),
                                         static_cast<uint32_t>(text.size()), true, 0, false));
    PumpFor(100);
    const bool own = key == kBobKey;
    EXPECT_EQ(bob_->Peer(kAliceId) == nullptr, own) << key;
    EXPECT_EQ(bob_->agent.FindContact(kAliceId) == nullptr, own) << key;
    EXPECT_EQ(bob_->Log().find("BINDING_DESTROY----  Sender_ID=1001") != std::string::npos, own);
  }
  for (const std::string& secret : {std::string(kAliceKey), std::string(kBobKey)})
    EXPECT_EQ(bob_->Log().find(secret), std::string::npos);
}

// A recorder node's answer makes its address an own host, which the web
// service learns once; the same answer again, or replayed, adds nothing.
TEST_F(PeerHandshake, ARecordersBindingAnswerPublishesItsAddressOnce) {
  constexpr uint32_t kRecorderId = 1900;
  bob_->agent.StopNetworkAgentRoutine();
  bob_ = Certified("rec");
  forwarder_ = std::make_unique<RecordingUdpForwarder>(static_cast<uint16_t>(bob_->agent.ReceiverPortA()));
  const HostDataSet recorder("35", kRecorderId, "", "127.0.0.1", forwarder_->Port(), "", "", 0);
  const auto ownRecorderHosts = [&] {
    HostList hosts;
    alice_->agent.CopyMyHosts(hosts);
    return std::count_if(hosts.begin(), hosts.end(), [](const HostDataSet& host) { return host.HostType == "34"; });
  };
  const auto registrations = [&] {
    return std::count(alice_->startedTasks.begin(), alice_->startedTasks.end(), int{WTASK_HOST_REGISTRATION});
  };
  const auto before = registrations();

  for (size_t round = 1; round <= 2; ++round) {
    ASSERT_TRUE(alice_->agent.RequestCertificate("ConnectNode", recorder));
    ASSERT_TRUE(Pump([&] { return Count(kBindingAnswer) == round; })) << round;
    PumpFor(50);
    EXPECT_EQ(ownRecorderHosts(), 1) << round;
    EXPECT_EQ(registrations(), before + 1) << round;
  }
  LoopbackUdpSocket elsewhere;
  ASSERT_TRUE(elsewhere.SendTo(static_cast<uint16_t>(alice_->agent.ReceiverPortC()),
                               Recorded(kBindingAnswer).at(0).bytes));
  PumpFor(100);
  EXPECT_EQ(ownRecorderHosts(), 1);
  EXPECT_EQ(registrations(), before + 1);
  const auto published = [&] {
    const auto records = standIn_.Records();
    return std::count_if(records.begin(), records.end(), [&](const std::string& record) {
      return record.find("UserHostInfosRegistration") != std::string::npos &&
             record.find(std::to_string(forwarder_->Port())) != std::string::npos;
    });
  };
  ASSERT_TRUE(Pump([&] { return published() == 1; })) << "the web service learns the recorder's address";
}

}  // namespace
