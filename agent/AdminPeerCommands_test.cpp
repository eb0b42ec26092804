// Administrator and recorder messages between real agents on loopback, each
// certified by the stand-in web service as a user of its own type, with the
// peer handshake done for real: what the receiving agent hands its
// application and logs.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "agent/ClientCoreAgent.h"
#include "agent/MsgBuilder.h"
#include "agent/records/NetworkContact.h"
#include "common/base/Base64.h"
#include "common/base/SecondsClock.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WebServiceStandIn.h"
#include "testsupport/agent/AgentTestInbox.h"
#include "testsupport/common/base/TextPayload.h"

namespace {

constexpr uint32_t kAdminId = 3001, kPlainId = 3002, kBobId = 3003, kRecorderId = 3004;
constexpr const char* kBobKey = "bob-key-SECRET-MARKER-1";
constexpr uint8_t kForceTerminate = 73, kUpdateMyRecordIp = 78, kUpdateMyRecordIpAck = 79,
                  kUploadSessionItemsInfos = 80, kRecordCommandStart = 85, kRecordCommandStop = 86,
                  kSessionInfosReport = 87, kCriticalRecordingFailed = 88, kCaptureStatusAck = 89;
constexpr uint8_t kMobileLogout = 105, kServerError = 179, kBargeInActivated = 188;
constexpr uint8_t kKillOrder = 107, kBridgeDatatype = 3;

std::string UserJson(const std::string& name, uint32_t id, const std::string& key, const std::string& type) {
  return "\"" + name + "\": {\"Name\": \"" + name + " Full\", \"UserNumID\": \"" + std::to_string(id) +
         "\", \"TrafficFogKey\": \"" + key + "\", \"TypeOfUser\": \"" + type +
         "\", \"CertificateUserLoginTime\": \"1700000000\"}";
}

std::string PayloadOf(const job_unit_context& job) {
  return job.data_buffer == nullptr ? std::string()
                                    : std::string(reinterpret_cast<const char*>(job.data_buffer), job.length);
}

std::string Base64Of(const std::string& text) {
  std::string encoded;
  Base64EncodeToString(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()), encoded);
  return encoded;
}

// A job as the bridge or the controller posts it: no origin.
job_unit_context InternalJob(uint8_t code, uint8_t datatype, const std::string& text) {
  job_unit_context job;
  job.message_code = code;
  job.datatype = datatype;
  GiveTextPayload(job, text);
  return job;
}

// One certified agent with its application inbox, its log and a clock that
// runs ahead of the real one by `offset` seconds.
struct Party {
  Party(const std::string& logPath, uint32_t numericId)
      : id(numericId), log(logPath), agent(&AgentTestInbox::Collect, &application, logPath) {
    agent.SetClock([this] { return NowSeconds() + offset.load(); });
  }
  uint32_t id;
  std::string log;
  std::atomic<int64_t> offset{0};
  AgentTestInbox application;
  ClientCoreAgent agent;
  CloudUser* Peer(uint32_t peerId) { return agent.FindCloudUser(peerId); }
  std::string Log() const { return ReadWholeFile(log); }
  std::vector<job_unit_context> Received(uint8_t code) {
    std::vector<job_unit_context> found;
    for (const job_unit_context& job : application.WaitFor(0))
      if (job.message_code == code) found.push_back(job);
    return found;
  }
  // Sends under the session with `peerId`, as the agent sends any encrypted
  // signalling text.
  bool Send(uint32_t peerId, uint8_t code, const std::string& text, uint32_t session = 0) {
    return agent.SendToHost(Peer(peerId), code, reinterpret_cast<const uint8_t*>(text.c_str()),
                            static_cast<uint32_t>(text.size() + 1), true, session, true);
  }
};

class AdminPeers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(standIn_.Started()) << standIn_.Failure();
    ASSERT_TRUE(standIn_.Configure("{\"users\": {" + UserJson("admin", kAdminId, "admin-key", "3") + ", " +
                                   UserJson("plain", kPlainId, "plain-key", "2") + ", " +
                                   UserJson("bob", kBobId, kBobKey, "2") + ", " +
                                   UserJson("rec", kRecorderId, "rec-key", "34") + "}}"));
    admin_ = Certified("admin", kAdminId);
    plain_ = Certified("plain", kPlainId);
    bob_ = Certified("bob", kBobId);
    rec_ = Certified("rec", kRecorderId);
  }
  void TearDown() override {
    for (Party* party : Parties()) party->agent.StopNetworkAgentRoutine();
  }

  std::vector<Party*> Parties() { return {admin_.get(), plain_.get(), bob_.get(), rec_.get()}; }
  std::unique_ptr<Party> Certified(const std::string& name, uint32_t id) {
    auto party = std::make_unique<Party>(folder_.File(name + ".log"), id);
    party->agent.Initialize(name, 0);
    party->agent.StartUDPRemoteReceiver(0);
    party->agent.AddWebServiceHost("22", 1, "MAC", standIn_.Host(), 80, standIn_.PublicKeyText(), "",
                                   WebServiceStandIn::kServicePath);
    std::string numericId, userType, errorText;
    EXPECT_EQ(
        party->agent.RegisterAgentCertificate(LoginContext(), name, "front--sid--tok", numericId, userType, errorText),
        ClientCoreAgent::kRegistered)
        << errorText;
    return party;
  }

  // Runs every agent's step until `done` holds or three seconds passed.
  bool Pump(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < deadline) {
      for (Party* party : Parties()) party->agent.RunAgentStep();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  bool LogGrows(Party& party, const std::string& line, size_t from) {
    return Pump([&] { return party.Log().find(line, from) != std::string::npos; });
  }
  // The whole handshake from `from` to `to`; both then hold a session.
  void Bind(Party& from, Party& to) {
    ASSERT_TRUE(from.agent.RequestCertificate(
        "test", HostDataSet("35", to.id, "", "127.0.0.1", static_cast<uint16_t>(to.agent.ReceiverPortA()), "", "", 0)));
    ASSERT_TRUE(Pump([&] {
      CloudUser* there = from.Peer(to.id);
      CloudUser* back = to.Peer(from.id);
      return there != nullptr && !there->endpoints.empty() && back != nullptr && back->session &&
             !back->endpoints.empty();
    }));
  }
  void ExpectNoSecretLogged() {
    for (Party* party : Parties()) EXPECT_EQ(party->Log().find("SECRET-MARKER"), std::string::npos) << party->log;
  }

  ScratchFolder folder_;
  WebServiceStandIn standIn_{folder_.Path()};
  std::unique_ptr<Party> admin_, plain_, bob_, rec_;
};

TEST_F(AdminPeers, AForcedLogoutNeedsTheTargetsOwnKeyAndAnAdministratorsCertificate) {
  Bind(*admin_, *bob_);
  Bind(*plain_, *bob_);
  ASSERT_TRUE(admin_->agent.SendForceTerminate(admin_->Peer(kBobId)));
  ASSERT_TRUE(Pump([&] { return bob_->Received(kMobileLogout).size() == 1; }));
  const job_unit_context logout = bob_->Received(kMobileLogout).front();
  EXPECT_EQ(logout.datatype, 2);
  EXPECT_TRUE(logout.abort);
  EXPECT_TRUE(logout.Str.empty() && logout.remote_port == 0) << "an internal job, which the controller takes";
  EXPECT_EQ(logout.Sender_ID, kBobId);
  EXPECT_EQ(logout.Receiver_ID, kBobId);
  EXPECT_EQ(logout.session_ssrc, bob_->agent.SessionSSRC());
  EXPECT_EQ(PayloadOf(logout), std::string(kBobKey) + '\0');
  EXPECT_NE(bob_->Log().find("COMMAND_FORCE_TERMINATE from:  admin"), std::string::npos);

  const struct {
    Party* sender;
    uint32_t senderId;
    std::string text;
    const char* line;
  } refused[] = {
      // Another key never passes the receive gate, which logs once a burst.
      {admin_.get(), kAdminId, "some other key", "REFUSED message code=73 datatype=2 Sender_ID=3001"},
      {plain_.get(), kPlainId, kBobKey, "   REJECTED : NOT ADMIN CERTIFICATE   "},
  };
  for (const auto& c : refused) {
    const size_t from = bob_->Log().size();
    ASSERT_TRUE(c.sender->Send(kBobId, kForceTerminate, c.text));
    EXPECT_TRUE(LogGrows(*bob_, c.line, from)) << c.text;
  }
  ASSERT_TRUE(admin_->Send(kBobId, kForceTerminate, std::string(kBobKey) + "x"));
  EXPECT_FALSE(Pump([&] { return bob_->Received(kMobileLogout).size() > 1; }));
  ExpectNoSecretLogged();
}

TEST_F(AdminPeers, OnlyAnAdministratorBargesInAndTheTextTravelsWithItsLength) {
  Bind(*admin_, *bob_);
  Bind(*plain_, *bob_);
  const std::string text = "0|0|2|3|5|0|Supervisor joins|Listen in|http://127.0.0.1/prompt1.wav";
  job_unit_context request = InternalJob(kBargeInActivated, 4, text);
  admin_->agent.ProcessRequestToBarginRemoteTarget("bob", request);
  ASSERT_TRUE(Pump([&] { return bob_->Received(kBargeInActivated).size() == 1; }));
  const job_unit_context activated = bob_->Received(kBargeInActivated).front();
  EXPECT_EQ(activated.datatype, 4);
  EXPECT_TRUE(activated.Str.empty() && activated.remote_port == 0);
  EXPECT_EQ(activated.length, text.size() + 1);
  EXPECT_EQ(PayloadOf(activated), text + '\0');
  EXPECT_EQ(activated.message_text, text) << "the controller's repeat rule tells barge-ins apart by it";
  EXPECT_NE(bob_->Log().find("COMMAND_REQUEST_LIVE_MONITORING_BARGEIN to:  " + text), std::string::npos);

  const size_t from = bob_->Log().size();
  plain_->agent.ProcessRequestToBarginRemoteTarget("bob", request);
  EXPECT_TRUE(LogGrows(*bob_, "   LIVE_MONITORING_BARGEIN REJECTED : NOT ADMIN CERTIFICATE   ", from));
  admin_->agent.ProcessRequestToBarginRemoteTarget("", request);
  EXPECT_NE(admin_->Log().find("[ERROR] ProcessRequestToBarginRemoteTarget :  Uname empty !!! "), std::string::npos);
  EXPECT_EQ(bob_->Received(kBargeInActivated).size(), 1u);
  std::free(request.data_buffer);
}

TEST_F(AdminPeers, AKillOrderForAnUnknownUserGoesOutOnceItsHandshakeCompletesOrExpires) {
  job_unit_context order = InternalJob(kKillOrder, kBridgeDatatype, "bob");
  admin_->agent.RouteMessage(order);
  EXPECT_EQ(admin_->agent.KillTargetCount(), 1u);
  const auto lookedUp = [&] {
    for (const std::string& record : standIn_.Records())
      if (record.find("\"request\": \"UserNumericIDRequest\"") != std::string::npos &&
          record.find("[\"UserName\", \"bob\"]") != std::string::npos)
        return true;
    return false;
  };
  ASSERT_TRUE(Pump(lookedUp)) << "the web service is asked for the user's numeric id";

  Bind(*admin_, *bob_);
  ASSERT_TRUE(Pump([&] { return bob_->Received(kMobileLogout).size() == 1; }));
  EXPECT_TRUE(bob_->Received(kMobileLogout).front().abort);
  EXPECT_EQ(admin_->agent.KillTargetCount(), 0u);

  job_unit_context late = InternalJob(kKillOrder, kBridgeDatatype, "carol");
  admin_->agent.RouteMessage(late);
  admin_->offset = 60;
  admin_->agent.RunPeriodicTasks(admin_->agent.Now());
  EXPECT_EQ(admin_->agent.KillTargetCount(), 1u) << "60 s";
  admin_->offset = 61;
  admin_->agent.RunPeriodicTasks(admin_->agent.Now());
  EXPECT_EQ(admin_->agent.KillTargetCount(), 0u) << "61 s";
  ExpectNoSecretLogged();
}

// Kill orders come through the bridge and wait 60 s for their users: a flood
// of them for made-up names fills a bounded list and is logged once.
TEST_F(AdminPeers, KillOrdersForUnknownUsersWaitWithinABound) {
  for (int name = 0; name < 100; ++name) {
    job_unit_context order = InternalJob(kKillOrder, kBridgeDatatype, "nobody-" + std::to_string(name));
    admin_->agent.RouteMessage(order);
  }
  EXPECT_EQ(admin_->agent.KillTargetCount(), 64u);
  const std::string log = admin_->Log();
  const size_t dropped = log.find("orders wait for their users already: order dropped");
  EXPECT_NE(dropped, std::string::npos);
  EXPECT_EQ(log.find("orders wait for their users already", dropped + 1), std::string::npos);
}

TEST_F(AdminPeers, OnlyARecorderIsHeardOnCaptureStatusesAndFailedRecordings) {
  Bind(*rec_, *bob_);
  Bind(*plain_, *bob_);
  // A recorder acknowledges the record commands it was sent, as signed.
  std::vector<std::string> statuses;
  for (int n = 1; n <= 6; ++n) {
    statuses.push_back(standIn_.Sign("{\"RequestName\": \"StartRecordRequest\", \"UserName\": \"user-" +
                                     std::to_string(n) +
                                     "\", \"TrafficFogKey\": \"fog\", \"HostType\": \"34\", "
                                     "\"IP\": \"127.0.0.1\", \"Port\": \"5000\"}"));
  }
  for (int n = 0; n < 5; ++n) ASSERT_TRUE(rec_->Send(kBobId, kCaptureStatusAck, statuses[n]));
  ASSERT_TRUE(Pump([&] {
    return bob_->Peer(kRecorderId)->captureStatuses.size() == 4 &&
           bob_->Peer(kRecorderId)->captureStatuses.back() == statuses[4];
  }));
  EXPECT_EQ(bob_->Peer(kRecorderId)->captureStatuses,
            (std::list<std::string>{statuses[1], statuses[2], statuses[3], statuses[4]}))
      << "the fifth pushes out the oldest";
  size_t from = bob_->Log().size();
  ASSERT_TRUE(plain_->Send(kBobId, kCaptureStatusAck, statuses[5]));
  EXPECT_TRUE(LogGrows(*bob_, "  FAILED!!! FAILED!!! ACK_MY_CAPTURE_STATUS : " + statuses[5].substr(0, 40), from));
  EXPECT_TRUE(bob_->Peer(kPlainId)->captureStatuses.empty());

  from = bob_->Log().size();
  ASSERT_TRUE(plain_->Send(kBobId, kCriticalRecordingFailed, "Recording disk full"));
  EXPECT_TRUE(LogGrows(*bob_, "( INVALID HOST )SESSION_CRITICAL_RECORDING_FAILED : Recording disk full !", from));
  ASSERT_TRUE(rec_->Send(kBobId, kCriticalRecordingFailed, "Recording storage lost"));
  ASSERT_TRUE(Pump([&] { return bob_->Received(kServerError).size() == 1; }));
  const job_unit_context failure = bob_->Received(kServerError).front();
  EXPECT_TRUE(failure.abort);
  EXPECT_EQ(failure.message_text, "Recording storage lost");
  EXPECT_EQ(failure.Receiver_ID, kBobId);
}

TEST_F(AdminPeers, ARecordersUploadGoesToTheWebServiceOnceAndPeersTellTheirCaptureState) {
  const std::string kSessionItems = "<Request><Session>4242</Session><Items>3</Items></Request>";
  Bind(*rec_, *bob_);
  Bind(*plain_, *bob_);
  ASSERT_TRUE(rec_->Send(kBobId, kUploadSessionItemsInfos, kSessionItems));
  const auto uploads = [&] {
    size_t count = 0;
    for (const std::string& record : standIn_.Records())
      count += record.find("\"request\": \"SessionItemInfosUploadRequest\"") != std::string::npos;
    return count;
  };
  ASSERT_TRUE(Pump([&] { return uploads() == 1; }));
  bob_->agent.CountRecordsMetaForwardsToPortal() = 1;
  size_t from = bob_->Log().size();
  ASSERT_TRUE(rec_->Send(kBobId, kUploadSessionItemsInfos, kSessionItems));
  EXPECT_TRUE(LogGrows(*bob_, "countRecordsMetaForwardsToPortal = 1 ---  SKIP !!!", from));
  ASSERT_TRUE(plain_->Send(kBobId, kUploadSessionItemsInfos, "<Request><Session>forged</Session></Request>"));
  EXPECT_TRUE(LogGrows(*bob_, "  FAILED!!! FAILED!!! UPLOAD_SESSION_ITEMS_INFOS : <Request><Session>forged</Session></Request> !---------- ", from));
  EXPECT_EQ(uploads(), 1u);

  const std::string key = "\"TrafficFogKey\": \"plain-SECRET-MARKER\", ";
  const std::string start = standIn_.Sign("{\"RequestName\": \"StartRecordRequest\", \"UserName\": \"plain\", " + key +
                                          "\"HostType\": \"34\", \"IP\": \"127.0.0.1\", \"Port\": \"" +
                                          std::to_string(bob_->Peer(kRecorderId)->endpoints.back().HostPort) + "\"}");
  const std::string stop =
      standIn_.Sign("{\"RequestName\": \"StopRecordRequest\", \"UserName\": \"plain\", " + key + "\"IP\": \"\"}");
  const std::string replay =
      standIn_.Sign("{\"RequestName\": \"StartReplayRequest\", \"UserName\": \"plain\", " + key + "\"IP\": \"\"}");
  ASSERT_TRUE(plain_->Send(kBobId, kRecordCommandStart, start));
  EXPECT_TRUE(LogGrows(*bob_, "CAP_ON[3002]", from));
  EXPECT_EQ(bob_->Peer(kPlainId)->rec_infos.RequestName, "StartRecordRequest");
  ASSERT_TRUE(plain_->Send(kBobId, kRecordCommandStart, replay));
  EXPECT_TRUE(LogGrows(*bob_, "RECORD_COMMAND (REMOTE side) code : 82  recv MSG :  <Request>", from));
  EXPECT_EQ(bob_->Peer(kPlainId)->rec_infos.RequestName, "StartRecordRequest");
  ASSERT_TRUE(plain_->Send(kBobId, kRecordCommandStop, stop));
  EXPECT_TRUE(LogGrows(*bob_, "CAP_OFF[3002]", from));
  EXPECT_EQ(bob_->Peer(kPlainId)->rec_infos.RequestName, "");
  ExpectNoSecretLogged();
}

// The report describes a session of the monitored user 4100 with user 4200,
// its key in the clear: bob files it under his monitoring target.
TEST_F(AdminPeers, ARecordersSessionReportIsFiledUnderTheMonitoredUserAndNeverLogged) {
  Bind(*rec_, *bob_);
  Bind(*plain_, *bob_);
  constexpr uint32_t kMonitoredId = 4100, kFarUserId = 4200, kSessionId = 77;
  ASSERT_NE(bob_->agent.AddMonitorTarget(kMonitoredId, RecordCommandInfos(), 0), nullptr);
  std::string extraInfos;
  MsgBuilder::BuildExtraInfos("Far User", "600", "front-app-text", extraInfos);
  const std::string key = Base64Of("0123456789abcdef");
  std::string report;
  MsgBuilder::BuildPeerSessionRequest(std::to_string(kFarUserId), "voidcrt", std::to_string(kSessionId), "AES-CTR-128",
                                      Base64Of("fedcba9876543210"), key, Base64Of(extraInfos), "voidsig", report);
  ASSERT_TRUE(rec_->Send(kBobId, kSessionInfosReport, report, kMonitoredId));
  CloudUser* target = static_cast<CloudUser*>(bob_->agent.MonitorTargets()[kMonitoredId]);
  ASSERT_TRUE(Pump([&] { return target->contacts.count(kFarUserId) == 1; }));
  auto* contact = static_cast<NetworkContact*>(target->contacts[kFarUserId]);
  ASSERT_EQ(contact->sessions.count(kSessionId), 1u);
  auto* session = static_cast<NetworkSession*>(contact->sessions[kSessionId]);
  EXPECT_TRUE(session->ready);
  EXPECT_EQ(session->Name, "front-app-text");
  EXPECT_EQ(session->TimeLeft, 600u);
  EXPECT_NE(bob_->Log().find("  SESSION_INFOS_REPORT_MONITOR : len=" + std::to_string(report.size() + 1) +
                             "   Sender_ID=3004"),
            std::string::npos);

  std::string marked;
  MsgBuilder::BuildPeerSessionRequest(std::to_string(kFarUserId), "voidcrt", "78", "AES-CTR-128",
                                      Base64Of("fedcba9876543210"), "KEY-SECRET-MARKER", Base64Of(extraInfos),
                                      "voidsig", marked);
  const size_t from = bob_->Log().size();
  ASSERT_TRUE(plain_->Send(kBobId, kSessionInfosReport, marked, kMonitoredId));
  EXPECT_TRUE(LogGrows(*bob_, "  FAILED!!! FAILED!!! SESSION_INFOS_REPORT_MONITOR : len=", from));
  EXPECT_EQ(contact->sessions.count(78), 0u);
  EXPECT_EQ(bob_->Log().find(key), std::string::npos);
  ExpectNoSecretLogged();
}

// A recorded user tells its peers that its calls now run through its
// recorder (78); a peer re-points it. The answer (79) to a user whose
// current command it names makes that user reach every other peer through
// the recorder. (The recorder relays nothing here, so the 79 comes from a
// peer still reached directly.)
TEST_F(AdminPeers, OnlyTheRecordedUserMovesItsOwnEndpointToItsRecorder) {
  Bind(*rec_, *bob_);
  Bind(*rec_, *plain_);
  Bind(*admin_, *bob_);
  Bind(*admin_, *plain_);
  Bind(*plain_, *bob_);
  const HostDataSet recorder = bob_->Peer(kRecorderId)->endpoints.back();
  ASSERT_EQ(plain_->Peer(kRecorderId)->endpoints.back().HostPort, recorder.HostPort);
  const std::string command = standIn_.Sign(
      "{\"RequestName\": \"StartRecordRequest\", \"UserName\": \"plain\", \"TrafficFogKey\": "
      "\"plain-SECRET-MARKER\", \"HostType\": \"34\", \"IP\": \"127.0.0.1\", \"Port\": \"" +
      std::to_string(recorder.HostPort) + "\"}");
  ASSERT_FALSE(command.empty());
  const uint16_t plainBefore = bob_->Peer(kPlainId)->endpoints.back().HostPort;
  ASSERT_NE(plainBefore, recorder.HostPort);

  size_t from = bob_->Log().size();
  ASSERT_TRUE(admin_->Send(kBobId, kUpdateMyRecordIp, command));
  EXPECT_TRUE(LogGrows(*bob_, "UPDATE_MY_RECORD_IP REFUSED : Sender_ID=3001", from));
  EXPECT_EQ(bob_->Peer(kPlainId)->endpoints.back().HostPort, plainBefore);
  EXPECT_TRUE(bob_->Peer(kPlainId)->rec_infos.UserName.empty());

  ASSERT_TRUE(plain_->Send(kBobId, kUpdateMyRecordIp, command));
  ASSERT_TRUE(Pump([&] { return bob_->Peer(kPlainId)->endpoints.back().HostPort == recorder.HostPort; }));
  EXPECT_EQ(bob_->Peer(kPlainId)->endpoints.size(), 1u);
  EXPECT_EQ(bob_->Peer(kPlainId)->rec_infos.UserName, "plain");

  from = plain_->Log().size();
  ASSERT_TRUE(admin_->Send(kPlainId, kUpdateMyRecordIpAck, command));
  EXPECT_TRUE(LogGrows(*plain_, "  UPDATE_MY_RECORD_IP_(ACK) (recv) FAIL!!! :     <Request>", from))
      << "not plain's current command";
  EXPECT_NE(plain_->Peer(kBobId)->endpoints.back().HostPort, recorder.HostPort);
  plain_->agent.SetCurrentRecordCommand(command);
  ASSERT_TRUE(admin_->Send(kPlainId, kUpdateMyRecordIpAck, command));
  ASSERT_TRUE(Pump([&] { return plain_->Peer(kBobId)->endpoints.back().HostPort == recorder.HostPort; }));
  for (uint32_t id : {kBobId, kAdminId}) {
    EXPECT_EQ(plain_->Peer(id)->endpoints.size(), 1u) << id;
    EXPECT_EQ(plain_->Peer(id)->endpoints.back().HostPort, recorder.HostPort) << id;
  }
  EXPECT_EQ(plain_->Peer(kRecorderId)->endpoints.back().HostPort, recorder.HostPort);
  ExpectNoSecretLogged();
}

}  // namespace
