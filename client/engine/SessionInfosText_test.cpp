// The description of the own call that a recorder keeps: the session report's
// answer and the own screen's report during a barge-in renew it, and the
// recorder reads the renewed text from the next SESSION_ITEMS_INFOS.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "agent/MsgBuilder.h"
#include "agent/PeerSessionDocuments.h"
#include "client/engine/JobText.h"
#include "common/net/NetDatagramModule.h"
#include "testsupport/agent/AgentTestInbox.h"
#include "testsupport/agent/SessionTestKeys.h"
#include "testsupport/client/engine/CallTestSupport.h"

namespace {

constexpr uint32_t kOwnId = 77;
constexpr uint32_t kPeer = 900;
constexpr uint32_t kSession = 31;
constexpr uint8_t kPeerSeed = 1;
constexpr uint32_t kRecorderId = 40;
constexpr uint8_t kRecorderSeed = 4;
constexpr uint8_t kSessionItemsInfos = 75;

// What a recorder reads of one session description.
struct Description {
  RequestInfos request;
  std::string signature;
  std::string name;
  uint32_t timeLeft = 0;
  std::string frontAppData;
};

class SessionInfosText : public ::testing::Test {
 protected:
  SessionInfosText() {
    ClientCoreAgent& agent = *controller_.Agent();
    agent.SetWorkerTaskObserver([](const WorkerTaskContext&) {});
    agent.Initialize("session infos test", 0);
    agent.StartUDPRemoteReceiver(0);
    agent.SetMyID(kOwnId);
    agent.SetCurrentRecordCommand("a record command of this user");
    controller_.Session()->inCall = 1;

    recorderPort_ = static_cast<uint16_t>(recorderSocket_.StartRandomPortReceiver(&AgentTestInbox::Collect, &inbox_));
    auto* recorder = new CloudUser(kRecorderId);
    recorder->exchange.certificate.UserTypeText = "34";
    recorder->endpoints.emplace_back("34", kRecorderId, "", "127.0.0.1", recorderPort_, "", "", 0);
    EXPECT_TRUE(recorder->CreateSession(SeededExchange(0, kRecorderSeed), kOwnId));
    agent.CloudUsers()[kRecorderId] = recorder;

    // The call as the handshake leaves it: the peer's certificate, the
    // session and its first description, without time or name.
    NetworkContact& contact = AddTestContact(agent, kPeer, "bob");
    contact.certificate.UserNumIDText = std::to_string(kPeer);
    contact.certificate.FullName = EncodedBase64("Bob Baker");
    contact.contactInfos.timeStamp = controller_.TestClock().Now();
    session_ = &AddTestSession(contact, kOwnId, kSession, kPeerSeed);
    const RequestInfos exchange = SeededExchange(kSession, kPeerSeed);
    std::string text;
    MsgBuilder::WriteContactSessionInfos(contact, std::to_string(kSession), kSessionSuite, exchange.IVText,
                                         exchange.KeyText, "", "", text);
  }
  ~SessionInfosText() override {
    recorderSocket_.StopReceiver();
    controller_.Agent()->StopNetworkAgentRoutine();
  }

  // A control message with the text and its NUL as its payload.
  void Handle(uint8_t code, const std::string& payload, const std::string& messageText = "",
              const std::string& from = "") {
    job_unit_context job = PeerMessage(code, payload, kPeer, kOwnId, kSession, 0);
    const std::unique_ptr<uint8_t, decltype(&std::free)> buffer(job.data_buffer, &std::free);
    job.opened = job_unit_context{}.opened;  // a local message: nothing was opened for it
    job.message_text = messageText;
    job.Str = from;
    job.remote_port = from.empty() ? 0 : 40000;
    job.created = controller_.TestClock().Now();
    controller_.ProcessControlMessage(job);
  }
  void SessionReport(const std::string& payload) { Handle(178, payload, "UserSessionInfosReport"); }
  void ScreenReport() { Handle(173, "MODE_STANDARD", "", "127.0.0.1"); }

  // The recorders' turn: what the recorder reads of the description it gets.
  Description Reported() {
    controller_.Agent()->ReportSessionItemsToRecorders(false);
    const std::vector<job_unit_context> messages = inbox_.WaitFor(++reports_);
    Description read;
    if (messages.size() != reports_) {
      ADD_FAILURE() << "no SESSION_ITEMS_INFOS came";
      return read;
    }
    const job_unit_context& message = messages.back();
    EXPECT_EQ(message.message_code, kSessionItemsInfos);
    const std::vector<uint8_t> plain = DecryptAsPeer(message, kRecorderId, kOwnId, kRecorderSeed);
    const std::string text(reinterpret_cast<const char*>(plain.data()));
    EXPECT_EQ(plain.size(), text.size() + 1) << "the text and its NUL";
    EXPECT_TRUE(ParseRequestInfosXml(text, read.request)) << text;
    read.signature = read.request.digest;
    const std::string extraInfos = DecodedBase64(read.request.ExtraInfosText);
    EXPECT_TRUE(MsgBuilder::ParseExtraInfos(extraInfos, read.name, read.timeLeft, read.frontAppData)) << extraInfos;
    EXPECT_NE(extraInfos.find("<RequestName>ExtraInfos</RequestName>"), std::string::npos) << extraInfos;
    return read;
  }
  // The session, its peer and its key as the recorder must see them whatever
  // the time and the name say.
  static void ExpectTheSession(const Description& read) {
    const RequestInfos exchange = SeededExchange(kSession, kPeerSeed);
    EXPECT_EQ(read.request.RequestName, "PeerSessionRequest");
    EXPECT_EQ(read.request.CertficateProof, "voidcrt");
    EXPECT_EQ(read.request.UserNumIDText, std::to_string(kPeer));
    EXPECT_EQ(read.request.SessionIDText, std::to_string(kSession));
    EXPECT_EQ(read.request.suite, "AES-CTR-128");
    EXPECT_EQ(read.request.IVText, exchange.IVText);
    EXPECT_EQ(read.request.KeyText, exchange.KeyText);
    EXPECT_EQ(read.signature, "voidsig");
    EXPECT_EQ(read.name, EncodedBase64("Bob Baker"));
  }

  Prepared<OrvikCommon> controller_;
  NetworkSession* session_ = nullptr;
  AgentTestInbox inbox_;
  NetDatagramModule recorderSocket_{""};
  uint16_t recorderPort_ = 0;
  size_t reports_ = 0;
};

TEST_F(SessionInfosText, TheSessionReportsTimeLeftAndNameReachTheRecorder) {
  const Description before = Reported();
  ExpectTheSession(before);
  EXPECT_EQ(before.timeLeft, 0u);
  EXPECT_EQ(before.frontAppData, "");

  SessionReport("600|" + EncodedBase64("Visit"));
  const Description reported = Reported();
  ExpectTheSession(reported);
  EXPECT_EQ(reported.timeLeft, 600u);
  EXPECT_EQ(reported.frontAppData, EncodedBase64("Visit"));

  // A later answer grants less time; a one-character name leaves the name.
  SessionReport("240|x");
  const Description later = Reported();
  ExpectTheSession(later);
  EXPECT_EQ(later.timeLeft, 240u);
  EXPECT_EQ(later.frontAppData, EncodedBase64("Visit"));
}

TEST_F(SessionInfosText, DuringABargeinTheScreensReportAddsItsModeToTheName) {
  session_->TimeLeft = 600;
  session_->Name = EncodedBase64("Visit");
  session_->RestartTimeLeft();

  ScreenReport();  // neither a capture starting nor a barge-in: left as it is
  EXPECT_EQ(Reported().frontAppData, "");

  controller_.SetBargeinMode(2);
  ScreenReport();
  const Description reported = Reported();
  ExpectTheSession(reported);
  // The session counts its time left on the system clock: a second may pass
  // while the test runs.
  EXPECT_TRUE(reported.timeLeft == 600u || reported.timeLeft == 599u) << reported.timeLeft;
  EXPECT_EQ(reported.frontAppData, EncodedBase64("Visit|bargein:2"));
  EXPECT_EQ(session_->Name, EncodedBase64("Visit")) << "the session keeps its own name";

  // Without a name there is nothing to add the barge-in to.
  session_->Name = "";
  controller_.SetBargeinMode(4);
  ScreenReport();
  const Description unnamed = Reported();
  ExpectTheSession(unnamed);
  EXPECT_EQ(unnamed.frontAppData, "");
  EXPECT_TRUE(unnamed.timeLeft == 600u || unnamed.timeLeft == 599u) << unnamed.timeLeft;
}

}  // namespace
