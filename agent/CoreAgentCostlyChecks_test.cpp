// Floods of input that asks for RSA work, at a real agent certified as
// "alice" by a service key that the test holds: what they cost is counted through the verification
// budget (the checks it let through), not timed. The budget's clock is the
// test's own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "agent/CertificateDocument.h"
#include "agent/ClientCoreAgent.h"
#include "agent/ContactTable.h"
#include "agent/SecureEnvelope.h"
#include "agent/records/CloudUser.h"
#include "agent/records/NetworkContact.h"
#include "agent/records/NetworkSession.h"
#include "common/crypto/RSAModule.h"
#include "common/net/DatagramHeader.h"
#include "testsupport/RecordingUdpForwarder.h"
#include "testsupport/TestSupport.h"
#include "testsupport/agent/CertifiedTestIdentity.h"
#include "testsupport/agent/SessionTestKeys.h"
#include "testsupport/common/base/TextPayload.h"

namespace {

constexpr const char* kOwnName = "alice";
constexpr uint32_t kOwnId = 1234;
constexpr uint8_t kCertRequest = 65, kCertAnswer = 66, kChannelRequest = 67, kChannelAnswer = 68, kCmdRec = 108,
                  kCapAck = 170;
constexpr int kFlood = 300;
// The default limits, but for a check taking a whole grant before it runs,
// so that the checks counted are the grants spent.
constexpr VerificationBudget::Limits WholeGrantChecks() {
  VerificationBudget::Limits limits = VerificationBudget::kDefaultLimits;
  limits.checkGrants = 1;
  return limits;
}
constexpr VerificationBudget::Limits kLimits = WholeGrantChecks();

// The text with the content of its first <element> replaced.
std::string WithElement(const std::string& text, const std::string& element, const std::string& content) {
  const size_t open = text.find("<" + element + ">");
  const size_t close = text.find("</" + element + ">");
  if (open == std::string::npos || close == std::string::npos) return text;
  const size_t start = open + element.size() + 2;
  return text.substr(0, start) + content + text.substr(close);
}

// Counts the messages that reach the application, by code.
struct NoApplication {
  static int Take(int /*unused*/, job_unit_context* job, void* /*context*/) {
    ++delivered[job->message_code];
    std::free(job->data_buffer);
    return 0;
  }
  static inline int delivered[256] = {};
};

class CostlyChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.GenerateKeyPair(kRSAKeyBits));
    service_.GetPublicKey(serviceText_);
    agent_.SetPause([](std::chrono::milliseconds) {});
    agent_.Initialize("agent under test", 0);
    agent_.StartUDPRemoteReceiver(0);
    CertifyForTest(agent_.Builder(), service_, serviceText_, kOwnId, kOwnName, "Alice", "2");
    agent_.SetMyID(kOwnId);
    agent_.SetVerificationBudget(VerificationBudget([this] { return nowMs_; }, kLimits));
    std::fill(std::begin(NoApplication::delivered), std::end(NoApplication::delivered), 0);
  }
  void TearDown() override { agent_.StopNetworkAgentRoutine(); }

  // A start of recording for the user, under the user's traffic key (as
  // the test certificates make it), signed by the service.
  std::string SignedCommand(const std::string& userName) const {
    const std::string requestName = "StartRecordRequest", key = "fog" + userName, type = "34", ip = "127.0.0.1",
                      port = "9";
    std::string signature;
    RSAModule::SignData(service_, requestName + userName + key + type + ip + port, signature);
    const std::string tag = envelope_names::kCheckDigest;
    return "<Request><RequestName>" + requestName + "</RequestName><UserName>" + userName +
           "</UserName><TrafficFogKey>" + key + "</TrafficFogKey><HostType>" + type + "</HostType><IP>" + ip +
           "</IP><Port>" + port + "</Port><" + tag + ">" + signature + "</" + tag + "></Request>";
  }

  // A datagram as the receiver delivers it, from `origin`.
  void Route(const std::string& origin, uint8_t code, const std::string& payload, uint32_t sender = 55,
             uint16_t port = 50000) {
    job_unit_context job;
    job.Str = origin;
    job.remote_port = port;
    job.message_code = code;
    job.datatype = 2;
    job.Receiver_ID = agent_.GetMyNumericID();
    job.Sender_ID = sender;
    GiveTextPayload(job, payload);
    agent_.RouteMessage(job);
  }
  uint64_t Granted() const { return agent_.Verifications().Granted(); }
  size_t LogCount(const std::string& text) const {
    const std::string log = ReadWholeFile(folder_.File("agent.log"));
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }
  std::string OwnCertificate() {
    std::string document;
    uint32_t length = 0;
    agent_.Builder().GetMyCertificateText(document, length);
    return document;
  }

  int64_t nowMs_ = 1'000'000;
  RSAModule service_;
  std::string serviceText_;
  ScratchFolder folder_;
  ClientCoreAgent agent_{&NoApplication::Take, nullptr, folder_.File("agent.log")};
};

TEST_F(CostlyChecks, BogusCommandsFromOneSourceCostItsShareAndAGenuineOneStillActs) {
  const std::string genuine = SignedCommand(kOwnName);
  const uint64_t before = Granted();

  // Garbage is refused by its form, for free.
  for (int i = 0; i < kFlood; ++i) Route("10.77.0.3", kCmdRec, "<Request>" + std::to_string(i));
  EXPECT_EQ(Granted(), before);
  // The source has been known long enough for its whole share.
  nowMs_ += 2000;

  // Well-formed commands whose signature does not cover them: each is new,
  // and only the sender's share is checked.
  for (int i = 0; i < kFlood; ++i) {
    Route("10.77.0.3", kCmdRec, WithElement(genuine, "UserName", "alice" + std::to_string(i)));
    Route("10.77.0.3", kCapAck, WithElement(genuine, "UserName", "carol" + std::to_string(i)));
  }
  EXPECT_EQ(Granted() - before, static_cast<uint64_t>(kLimits.perRequesterBurst));
  EXPECT_EQ(LogCount("VERIFICATION FAILED"), 1u) << "one line for the burst";
  EXPECT_EQ(LogCount(" ---New CMD_REC["), 0u);
  EXPECT_EQ(agent_.GetCurrentRecordCommand('L'), "");

  // The genuine command names this user with its traffic key: it is checked
  // on this user's own share, which no claim of the flooding address reaches,
  // and acts at once.
  Route("10.77.0.3", kCmdRec, genuine);
  EXPECT_EQ(agent_.GetCurrentRecordCommand('L'), genuine);
  EXPECT_EQ(LogCount(" ---New CMD_REC[108] "), 1u);
  nowMs_ += 1000;
  const uint64_t settled = Granted();
  Route("10.77.0.3", kCmdRec, genuine);
  EXPECT_EQ(Granted(), settled) << "its outcome is remembered";
  EXPECT_EQ(LogCount(" ---New CMD_REC[108] "), 2u);
}

TEST_F(CostlyChecks, BogusHandshakeMessagesCostTheirSendersShare) {
  const std::string certificate = OwnCertificate();
  ASSERT_NE(certificate.find("<Name>"), std::string::npos);
  // The own certificate, its signature no longer covering the display name.
  // Each case's inputs are new bytes: bytes turned away and sent again,
  // from any address, earn a second chance (VerificationBudget).
  const auto bogusCertificate = [&](int i) {
    return WithElement(certificate, "Name", "n" + std::to_string(i));
  };
  const auto otherBogusCertificate = [&](int offset) {
    return [&, offset](int i) { return bogusCertificate(offset + i); };
  };
  auto* peer = new CloudUser(77);
  peer->exchange.certificate.RSAKeyValueText = agent_.Builder().MyCertificate().RSAKeyValueText;
  peer->channelAnswerAwaited = true;
  agent_.CloudUsers()[77] = peer;
  // A certificate's sender asks the budget before its form is looked at, so
  // the garbage made it known to the budget 2 s before; a seal's form is
  // looked at first, so its sender is new, with a new stranger's tokens,
  // when the first seal comes.
  const struct {
    uint8_t code;
    const char* source;
    std::function<std::string(int)> payload;
    double granted;
  } cases[] = {
      {kCertRequest, "10.77.0.5", bogusCertificate, kLimits.perRequesterBurst},
      {kCertAnswer, "10.77.0.6", otherBogusCertificate(kFlood), kLimits.perRequesterBurst},
      {kChannelRequest, "10.77.0.7", otherBogusCertificate(2 * kFlood), kLimits.perRequesterBurst},
      // A seal of the right length that does not open (the last byte
      // becomes the payload's NUL).
      {kChannelAnswer, "10.77.0.8",
       [](int i) {
         std::string seal(255, 'A');
         const std::string number = std::to_string(i);
         return seal.replace(0, number.size(), number);
       },
       kLimits.newAddressTokens},
  };
  for (const auto& c : cases) {
    const uint64_t before = Granted();
    for (int i = 0; i < kFlood; ++i) Route(c.source, c.code, "garbage " + std::to_string(i), 77);
    EXPECT_EQ(Granted(), before) << int{c.code} << ": malformed input is free";
    nowMs_ += 2000;
    for (int i = 0; i < kFlood; ++i) Route(c.source, c.code, c.payload(i), 77);
    EXPECT_EQ(Granted() - before, static_cast<uint64_t>(c.granted)) << int{c.code};
  }
  EXPECT_EQ(LogCount("VERIFICATION FAILED"), 1u) << "one line for the burst";
  EXPECT_EQ(LogCount("--------IN.  CERT_REQST."), 0u);

  // A genuine certificate request from another source is answered, and its
  // copies cost nothing.
  LoopbackUdpSocket requester;
  const uint64_t before = Granted();
  for (int i = 0; i < 3; ++i) Route("127.0.0.1", kCertRequest, certificate, 88, requester.Port());
  EXPECT_EQ(Granted() - before, 1u);
  std::vector<uint8_t> answer = requester.Receive(2000);
  DatagramHeader header;
  ASSERT_TRUE(ParseDatagramHeader(answer.data(), answer.size(), header));
  EXPECT_EQ(header.message_code, kCertAnswer);
  EXPECT_EQ(std::string(answer.begin() + kDatagramHeaderSize, answer.end()), certificate + '\0');
}

// An invitation costs two private-key decryptions to open and RSA checks
// inside: it reaches the controller only within its sender's share, and a
// bound caller's goes ahead of a stranger's flood.
TEST_F(CostlyChecks, InvitationsReachTheControllerWithinTheirSendersShare) {
  constexpr uint8_t kInvitation = 131, kAcceptance = 133;
  auto* peer = new CloudUser(77);
  ASSERT_TRUE(peer->CreateSession(SeededExchange(0, 7), kOwnId));
  peer->endpoints.emplace_back("35", 77, "", "10.9.9.9", 50000, "", "", 0);
  agent_.CloudUsers()[77] = peer;
  agent_.PublishBoundEndpoints();
  std::string envelope;
  BuildSecureEnvelope("AES-CTR-128", "iv", "key", "body", "digest", envelope);
  const auto delivered = [](uint8_t code) { return NoApplication::delivered[code]; };

  const uint64_t before = Granted();
  for (int i = 0; i < kFlood; ++i) Route("10.77.0.9", kInvitation, "garbage " + std::to_string(i));
  EXPECT_EQ(delivered(kInvitation), 0) << "what is no envelope never reaches the controller";
  EXPECT_EQ(Granted(), before);
  nowMs_ += 2000;
  for (int i = 0; i < kFlood; ++i) Route("10.77.0.9", kInvitation, envelope, 1000 + i);
  // The same bytes asked again earn one second chance, not one a copy.
  EXPECT_EQ(delivered(kInvitation), static_cast<int>(kLimits.perRequesterBurst / 2) + 1);
  EXPECT_EQ(Granted() - before, static_cast<uint64_t>(kLimits.perRequesterBurst) + 2);
  // Spoofed strangers use up what strangers may spend; the bound caller's
  // invitation still goes ahead.
  const int fromOne = delivered(kInvitation);
  for (int i = 0; i < kFlood; ++i) Route("198.51.100." + std::to_string(i % 250), kInvitation, envelope, 2000 + i);
  const int fromStrangers = delivered(kInvitation);
  EXPECT_LE(fromStrangers - fromOne, static_cast<int>(kLimits.strangersBurst / 2));
  Route("10.9.9.9", kInvitation, envelope, 77);
  EXPECT_EQ(delivered(kInvitation), fromStrangers + 1);

  // An answer that no request of ours awaits is refused unopened by the
  // controller, so it costs nothing here.
  const uint64_t settled = Granted();
  Route("10.77.0.9", kAcceptance, envelope, 78);
  EXPECT_EQ(delivered(kAcceptance), 1);
  EXPECT_EQ(Granted(), settled);
  EXPECT_EQ(LogCount("INCOMMING__INVITE[131] VERIFICATION FAILED"), 1u) << "one line for the burst";
}

// During a call an invitation goes on to the controller unopened, to be
// answered BUSY; the controller has it opened for that answer within its
// sender's share, like any other.
TEST_F(CostlyChecks, InvitationsDuringACallAreOpenedForTheirBusyWithinTheirSendersShare) {
  constexpr uint8_t kInvitation = 131;
  constexpr uint32_t kPartner = 88, kSession = 4242;
  UserContactInfos partner;
  partner.UserNumericID = kPartner;
  partner.UserName = "bob";
  AddOrUpdateContact(&partner, agent_.Contacts(), false);
  auto* session = new NetworkSession(kSession);
  ASSERT_TRUE(session->Init(SeededExchange(kSession, 3), kOwnId, kPartner));
  session->Touch();
  ASSERT_TRUE(AddIndexable(static_cast<NetworkContact*>(agent_.Contacts().at(kPartner))->sessions, kSession, session));
  ASSERT_EQ(agent_.GetActiveSessionCount(), 1);
  std::string envelope;
  BuildSecureEnvelope("AES-CTR-128", "iv", "key", "body", "digest", envelope);

  const uint64_t before = Granted();
  for (int i = 0; i < kFlood; ++i) Route("10.77.0.9", kInvitation, envelope, 1000 + i);
  EXPECT_EQ(NoApplication::delivered[kInvitation], kFlood);
  EXPECT_EQ(Granted(), before);
  std::vector<uint8_t> payload(envelope.begin(), envelope.end());
  payload.push_back(0);
  int genuine = 0;
  for (int i = 0; i < kFlood; ++i) {
    job_unit_context job;
    job.Str = "10.77.0.9";
    job.message_code = kInvitation;
    job.data_buffer = payload.data();
    job.length = static_cast<uint32_t>(payload.size());
    genuine += agent_.OpensAsGenuineInvitation(job);
  }
  EXPECT_EQ(genuine, 0);
  // What a new address's bucket starts with, and one second chance for the
  // same bytes.
  EXPECT_EQ(Granted() - before, static_cast<uint64_t>(kLimits.newAddressTokens) + 2);
}

// A flood of spoofed sources, each new or pushed out and brought back,
// draws on the strangers' share only: a bound peer's command and
// certificate request still go ahead at once.
TEST_F(CostlyChecks, SpoofedSourcesCannotUseUpTheShareOfABoundPeer) {
  auto* peer = new CloudUser(77);
  ASSERT_TRUE(peer->CreateSession(SeededExchange(0, 7), kOwnId));
  peer->endpoints.emplace_back("35", 77, "", "127.0.0.1", 50000, "", "", 0);
  agent_.CloudUsers()[77] = peer;
  const std::string genuine = SignedCommand(kOwnName);
  const auto bogus = [&](int i) { return WithElement(genuine, "UserName", "alice" + std::to_string(i)); };
  const auto spoofed = [](int i) { return "198.51." + std::to_string(i / 250 % 250) + "." + std::to_string(i % 250); };

  // Tens of thousands of addresses a second, some of them coming back.
  const uint64_t before = Granted();
  for (int i = 0; i < 20'000; ++i) {
    if (i % 500 == 0) nowMs_ += 25;
    Route(spoofed(i % 8000), kCmdRec, bogus(i));
  }
  EXPECT_LE(Granted() - before, static_cast<uint64_t>(kLimits.strangersBurst + kLimits.strangersPerSecond));
  // A few addresses that stay drain what strangers may spend.
  for (int second = 0; second < 3; ++second) {
    nowMs_ += 1000;
    for (int i = 0; i < kFlood; ++i) Route("203.0.113." + std::to_string(i % 10), kCmdRec, bogus(i));
  }

  Route("127.0.0.1", kCmdRec, genuine);
  EXPECT_EQ(agent_.GetCurrentRecordCommand('L'), genuine);
  LoopbackUdpSocket requester;
  Route("127.0.0.1", kCertRequest, OwnCertificate(), 88, requester.Port());
  std::vector<uint8_t> answer = requester.Receive(2000);
  DatagramHeader header;
  ASSERT_TRUE(ParseDatagramHeader(answer.data(), answer.size(), header));
  EXPECT_EQ(header.message_code, kCertAnswer);
}

// A flood of bogus certificate requests claiming a bound peer's address
// spends that address's share only: the peer's own certificate request, the
// certificate it is bound with, is still checked and answered, and the log
// names the address the flood claims.
TEST_F(CostlyChecks, BogusCertificatesClaimingABoundPeersAddressLeaveThePeersOwnChecks) {
  const std::string certificate = OwnCertificate();
  auto* peer = new CloudUser(77);
  std::string signature;
  ASSERT_TRUE(ReadCertificateDocument(certificate, peer->exchange.certificate, signature));
  ASSERT_TRUE(peer->CreateSession(SeededExchange(0, 7), kOwnId));
  peer->endpoints.emplace_back("35", 77, "", "127.0.0.1", 50000, "", "", 0);
  agent_.CloudUsers()[77] = peer;
  agent_.PublishBoundEndpoints();
  nowMs_ += 2000;

  const uint64_t before = Granted();
  for (int i = 0; i < kFlood; ++i)
    Route("127.0.0.1", kCertRequest, WithElement(certificate, "Name", "n" + std::to_string(i)), 77);
  EXPECT_EQ(Granted() - before, static_cast<uint64_t>(kLimits.perRequesterBurst));
  EXPECT_EQ(LogCount("FLOOD CLAIMING KNOWN SENDER addr=127.0.0.1"), 1u);

  LoopbackUdpSocket requester;
  Route("127.0.0.1", kCertRequest, certificate, 77, requester.Port());
  std::vector<uint8_t> answer = requester.Receive(2000);
  DatagramHeader header;
  ASSERT_TRUE(ParseDatagramHeader(answer.data(), answer.size(), header));
  EXPECT_EQ(header.message_code, kCertAnswer);
}

}  // namespace
