// The control dispatchers on a prepared controller with a hand-moved clock:
// bridge requests answered through the reply list, the local and network
// code tables, and what goes out to peers, read on plain sockets.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "agent/ContactTable.h"
#include "agent/records/NetworkSession.h"
#include "agent/records/RequestInfos.h"
#include "client/engine/LoginSession.h"
#include "common/base/Base64.h"
#include "common/net/DatagramHeader.h"
#include "testsupport/agent/SessionTestKeys.h"
#include "testsupport/client/engine/CallTestSupport.h"
#include "testsupport/client/engine/TestController.h"
#include "testsupport/common/base/TextPayload.h"

namespace {

using std::chrono::milliseconds;

constexpr uint8_t kSignallingDatatype = 2;
constexpr uint8_t kBridgeDatatype = 3;
constexpr uint8_t kLocalDatatype = 4;
constexpr uint32_t kOwnId = 77;  // below every peer's id: this side encrypts under even numbers
constexpr const char* kTokens = "FE--sid12--TOKEN5--t3--t4--c--s--g--n--tn--ti--e--r--p--i";

// Records what the dispatchers hand to the operations of later work.
class Recorder : public OrvikCommon {
 public:
  std::vector<std::string> calls;
  bool sessionsDecrypt = false;  // stands in for the sender's session

  void Record(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls.push_back(call);
  }

 protected:
  void SetSpeakerVolume(int percent) override { Record("volume " + std::to_string(percent)); }
  void OnIncomingCall(job_unit_context& job) override { Record("incoming " + std::to_string(job.message_code)); }
  void SendCloseSession(bool suspended) override { Record(suspended ? "close suspended" : "close finished"); }
  bool OnReceiveBargeinControlMessage(job_unit_context& /*job*/, bool local) override {
    Record(local ? "barge-in local" : "barge-in remote");
    return true;
  }
  bool GetSessionMessageFromContact(job_unit_context& /*job*/) override { return sessionsDecrypt; }
  void LogoutInSession(bool admin) override { Record(admin ? "logout admin" : "logout"); }
  void Shutdown() override { Record("shutdown"); }
  void OnWebSessionExpired(bool expired) override { Record(expired ? "expired" : "not expired"); }
  void OnServerError(job_unit_context& /*job*/) override { Record("server error"); }
  void ProcessReportCandidate(job_unit_context& /*job*/) override { Record("report candidate"); }

 private:
  std::mutex mutex_;
};

using Controller = Prepared<Recorder>;

// What a peer of session `seed` reads: the payload decrypted under the group
// number that the datagram carries.
std::string DecryptAsPeer(const DatagramHeader& header, const std::vector<uint8_t>& payload, uint32_t peerId,
                          uint8_t seed) {
  NetworkSession peerSide(header.session_ssrc);
  EXPECT_TRUE(peerSide.Init(SeededExchange(header.session_ssrc, seed), peerId, kOwnId));
  std::vector<uint8_t> plain(payload.size());
  EXPECT_TRUE(peerSide.Crypt(payload.data(), header.group_timestamp, payload.size(), plain.data()));
  return std::string(plain.begin(), plain.end());
}

class Dispatch : public ::testing::Test {
 protected:
  Dispatch() {
    controller_.Agent()->SetWorkerTaskObserver([this](const WorkerTaskContext& task) {
      controller_.Record("task " + std::to_string(task.type) + " " + task.text1 + " " + task.text2);
    });
  }
  ~Dispatch() override {
    if (sending_) controller_.Agent()->StopNetworkAgentRoutine();
  }

  void LogIn(uint32_t userType = 2) {
    SessionRecord& record = *controller_.Session();
    record.loggedIn = 1;
    record.LOCAL_UIDNAME = "alice";
    record.WEB_SESSION_TOKENS = kTokens;
    record.userType = userType;
  }
  // A message as the agent hands it over; the payload is the text and its NUL.
  void Deliver(uint8_t code, const std::string& text, uint8_t datatype = kBridgeDatatype, uint32_t sender = 0,
               uint32_t session = 0, const std::string& messageText = "") {
    job_unit_context job;
    job.message_code = code;
    job.datatype = datatype;
    job.Sender_ID = sender;
    job.session_ssrc = session;
    job.message_text = messageText;
    GiveTextPayload(job, text);
    OrvikCommon::OnAgentMessage(0, &job, &controller_);
  }
  void Dispatched(uint8_t code, const std::string& text, uint8_t datatype = kBridgeDatatype, uint32_t sender = 0,
                  uint32_t session = 0, const std::string& messageText = "") {
    Deliver(code, text, datatype, sender, session, messageText);
    controller_.ClientManagerStep();
  }
  // The bridge request as the page sends it, the engine's pass run at the
  // first pause of the reply wait (250 x 100 ms on the test clock).
  int Bridge(const std::string& path, const std::string& message) {
    const int pausesBefore = static_cast<int>(controller_.TestClock().Pauses().size());
    controller_.TestClock().OnPause([this, pausesBefore](int count) {
      if (count == pausesBefore + 1) RunPass();
    });
    controller_.SetBridgeReplyPoll(
        {milliseconds(100), 250, [this](milliseconds period) { controller_.TestClock().Pause(period); }});
    const int result = OrvikCommon::OnBridgeRequest(&controller_, path, message);
    controller_.TestClock().OnPause(nullptr);
    pauses_ = controller_.TestClock().Pauses().size() - static_cast<size_t>(pausesBefore);
    RunPass();  // requests answered at once are handled afterwards
    return result;
  }
  void RunPass() {
    controller_.Agent()->RunAgentStep();
    controller_.ClientManagerStep();
  }
  // Past the control queue's repeat window.
  void Later() { controller_.TestClock().Set(controller_.TestClock().Now() + 5); }
  NetworkContact& AddContact(uint32_t id, const std::string& name, uint16_t port = 0) {
    return AddTestContact(*controller_.Agent(), id, name, port);
  }
  NetworkSession& AddSession(NetworkContact& contact, uint32_t sessionId, uint8_t seed) {
    return AddTestSession(contact, kOwnId, sessionId, seed);
  }
  // The agent with its own id and its transports up, for sending.
  void StartSending() {
    ClientCoreAgent& agent = *controller_.Agent();
    agent.Initialize("dispatch test", 0);
    agent.StartUDPRemoteReceiver(0);
    agent.SetMyID(kOwnId);
    sending_ = true;
  }
  std::vector<std::string> Calls() { return controller_.calls; }
  std::string Log() const { return controller_.Log(); }
  bool Logged(const std::string& line) const { return Log().find(line) != std::string::npos; }

  Controller controller_;
  size_t pauses_ = 0;
  bool sending_ = false;
};

TEST_F(Dispatch, VerifyLoginIsAnsweredAtOnceAndOnlyForTheOwnNameWhileLoggedIn) {
  EXPECT_EQ(Bridge("/102/", "alice"), -1) << "logged out";
  LogIn();
  EXPECT_EQ(Bridge("/102/", "alice"), 0);
  EXPECT_EQ(pauses_, 1u) << "the reply is taken as soon as it is there";
  EXPECT_TRUE(
      Logged("messageCode=102  senderID=0  reqSessionId=3 message=alice expected_good_response_code=120  "
             "counter =249   ret=0"));
  EXPECT_EQ(Bridge("/102/", "alicia"), -1);
  EXPECT_EQ(Bridge("/102/", "alic"), -1);
}

TEST_F(Dispatch, VerifySessionIsNotAnsweredWhileLoggedOutAndTellsWhetherTheContactHasALiveSession) {
  EXPECT_EQ(Bridge("/103/", "bob"), -1);
  EXPECT_EQ(pauses_, 250u) << "the whole wait";
  EXPECT_TRUE(Logged("message=bob expected_good_response_code=122  counter =0   ret=-1"));
  EXPECT_FALSE(Logged("isBridgePackageFound"));

  LogIn();
  AddSession(AddContact(900, "bob"), 31, 1);
  AddContact(901, "carol");
  EXPECT_EQ(Bridge("/103/", "bob"), 0);
  EXPECT_EQ(Bridge("/103/", "carol"), -1) << "no session";
  EXPECT_EQ(pauses_, 1u) << "SESSION_NOT_ACTIVE comes at once";
  EXPECT_EQ(Bridge("/103/", "dave"), -1) << "no contact";
}

TEST_F(Dispatch, SpeakerVolumeNeedsAWholeLoginTokenAndAtMostOneHundredPercent) {
  LogIn();
  EXPECT_EQ(Bridge("/114/", "TOKEN5|100"), 0);
  EXPECT_EQ(Bridge("/114/", "sid12|0"), 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"volume 100", "volume 0"}));
  EXPECT_TRUE(Logged("REQUEST_SET_SPEAKER_VOLUME: Gain : 100 "));

  for (const char* refused :
       {"TOKEN5|101", "OKEN5|50", "TOKE|50", "TOKEN5|4294967396", "FE|50", "TOKEN5--t3|5", "sid12--TOKEN5|5", "|50"}) {
    EXPECT_EQ(Bridge("/114/", refused), -1) << refused;
    EXPECT_EQ(pauses_, 250u) << refused;
    const std::string redacted = std::string(refused).substr(std::string(refused).find('|'));
    EXPECT_TRUE(Logged("!!! REJECTED REQUEST_SET_SPEAKER_VOLUME :  " + redacted + "  ")) << refused;
  }
  EXPECT_EQ(Calls().size(), 2u);

  const std::string before = Log();
  EXPECT_EQ(Bridge("/114/", "TOKEN5"), -1);
  const std::string after = Log();
  EXPECT_EQ(after.find("REJECTED", before.size()), std::string::npos) << "one field: nothing logged";
  EXPECT_EQ(after.find("TOKEN5"), std::string::npos) << after;
}

TEST(WebSessionToken, OnlyAWholeTokenOfFiveOrMoreCharactersCounts) {
  SessionRecord record;
  record.WEB_SESSION_TOKENS = kTokens;
  const struct {
    const char* token;
    bool found;
  } cases[] = {
      {"TOKEN5", true}, {"sid12", true}, {"OKEN5", false}, {"TOKEN", false},         {"TOKEN5-", false},
      {"FE", false},    {"t3", false},   {"", false},      {"sid12--TOKEN5", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsWebSessionToken(record, c.token), c.found) << c.token;
  record.WEB_SESSION_TOKENS = "ab--abcd";
  EXPECT_FALSE(IsWebSessionToken(record, "abcd")) << "four characters";
}

TEST_F(Dispatch, LiveMonitoringIsForAdministratorsOfThisLoginAndLogsNoToken) {
  LogIn(2);
  Dispatched(117, "sid12|TOKEN5|x|peer42|appt|1|0");
  EXPECT_TRUE(Logged("[ERROR] NG_REQUEST_START_LIVE_MONITORING...  my_type =2 "));

  LogIn(3);
  Later();
  Dispatched(117, "sid12|TOKEN5|x|peer42|appt|1");  // six fields: nothing
  Later();
  Dispatched(117, "sid12|TOKENX|x|peer42|appt|1|0");
  EXPECT_TRUE(Logged("[ERROR] NG_REQUEST_START_LIVE_MONITORING... :  sid12||x|peer42|appt|1|0  "));
  EXPECT_TRUE(Calls().empty());

  Later();
  Dispatched(117, "sid12|TOKEN5|x|peer43|appt|1|0");
  EXPECT_EQ(Calls(), std::vector<std::string>{"task 11 StartLiveMonitoringRequest peer43"});
  EXPECT_TRUE(
      Logged(" NG_REQUEST_START_LIVE_MONITORING ... loginSessionID:sid12  loginSessionToken:   "
             "remoteUserSvvMasterUIID:peer43  strAppointmentID:appt  strInterruptCtl:1  strBargeInCtl:0"));
  EXPECT_FALSE(Logged("TOKEN5"));
  EXPECT_FALSE(Logged("TOKENX"));
}

TEST_F(Dispatch, SessionReportsSetTheTimeLeftOrEndTheCall) {
  NetworkSession& session = AddSession(AddContact(900, "bob"), 31, 1);
  std::string name;
  const std::string plainName = "Dr. Who";
  Base64EncodeToString(reinterpret_cast<const uint8_t*>(plainName.data()), static_cast<int>(plainName.size()), name);

  Dispatched(178, "600|" + name, kSignallingDatatype, 900, 31, "UserSessionInfosReport");
  EXPECT_EQ(session.TimeLeft, 600u);
  EXPECT_EQ(session.Name, name);
  EXPECT_EQ(controller_.Agent()->countSesssionsReport, 1u);
  EXPECT_TRUE(
      Logged(" |||||||| USER_SESSION_INFOS_REPORT   :: LeftTime= 600   countSesssionsReport=1 fromApp=Dr. Who"));
  EXPECT_TRUE(Calls().empty());

  Dispatched(178, "600|x", kSignallingDatatype, 900, 32, "UserSessionInfosReport");  // another session
  Dispatched(178, "600|x", kSignallingDatatype, 901, 31, "UserSessionInfosReport");  // another contact
  Dispatched(178, "600|x", kSignallingDatatype, 900, 31, "OtherRequest");
  EXPECT_EQ(controller_.Agent()->countSesssionsReport, 1u);

  Dispatched(178, "0|x", kSignallingDatatype, 900, 31, "UserSessionInfosReport");
  EXPECT_EQ(session.TimeLeft, 0u);
  EXPECT_EQ(session.Name, name) << "a one-character name is not taken";
  EXPECT_TRUE(Logged("\n !!!!! ERROR ::  call expired. 0 seconds left ... will force-close \n"));
  EXPECT_EQ(Calls(), std::vector<std::string>{"close finished"});

  Dispatched(178, "-99999999999999999999|x", kSignallingDatatype, 900, 31, "UserSessionInfosReport");
  EXPECT_TRUE(Logged("call expired. -2147483648 seconds left"));
  Dispatched(178, "99999999999999999999|x", kSignallingDatatype, 900, 31, "UserSessionInfosReport");
  EXPECT_EQ(session.TimeLeft, 2147483647u);

  Dispatched(178, "", kSignallingDatatype, 0, 0, "SessionItemInfosUploadRequest");
  EXPECT_TRUE(Logged(" |||||||| SESSION_ITEM_INFOS_UPLOAD_REQUEST   :: countRecordsMetaForwards = 1 "));
}

TEST_F(Dispatch, AJumboTextStaysUntilAStoreFindsItMoreThanTwoHoursOld) {
  const time_t t = controller_.TestClock().Now();
  Dispatched(182, "first", kLocalDatatype, 5, 40);
  Dispatched(182, "second", kLocalDatatype, 6, 40);
  Dispatched(182, "", kLocalDatatype, 6, 41);
  ASSERT_NE(controller_.JumboTexts().Find(40), nullptr);
  EXPECT_EQ(controller_.JumboTexts().Find(40)->text, "first");
  EXPECT_EQ(controller_.JumboTexts().Find(40)->senderId, 5u);
  EXPECT_EQ(controller_.JumboTexts().Size(), 1u) << "no text, no entry";

  controller_.TestClock().Set(t + 7200);
  controller_.StoreJumboMonitoringText(41, 6, "later", 7200);
  EXPECT_NE(controller_.JumboTexts().Find(40), nullptr) << "exactly 7,200 s old stays";
  controller_.TestClock().Set(t + 7201);
  controller_.StoreJumboMonitoringText(42, 6, "latest", 7200);
  EXPECT_EQ(controller_.JumboTexts().Find(40), nullptr);
  EXPECT_NE(controller_.JumboTexts().Find(41), nullptr);
  EXPECT_EQ(controller_.JumboTexts().Size(), 2u);
}

TEST_F(Dispatch, RemotePartyNoticesBecomeWindowCommandsOnlyWithAText) {
  Dispatched(183, "", kSignallingDatatype, 0, 0, "bob");
  Dispatched(184, "", kSignallingDatatype, 0, 0, "carol");
  Dispatched(183, "payload is not the text", kSignallingDatatype, 0, 0, "");
  std::vector<std::pair<int, std::string>> commands;
  while (auto command = controller_.GuiJobs().TakeFirst())
    commands.emplace_back(command->command.message_code, command->command.message_text);
  EXPECT_EQ(commands, (std::vector<std::pair<int, std::string>>{{16, "bob"}, {17, "carol"}}));
}

TEST_F(Dispatch, BargeInModeGoesToEverySessionFromTheEngineOnly) {
  StartSending();
  PlainSocket bob, carol;
  AddSession(AddContact(900, "bob", bob.Port()), 31, 1);
  AddSession(AddContact(901, "carol", carol.Port()), 32, 2);

  Dispatched(188, "MODE|3", kLocalDatatype);
  EXPECT_TRUE(Logged(" rcv LOCALMSG_BARGE_IN_MODE_ACTIVATED MODE|3 "));
  EXPECT_EQ(Calls(), std::vector<std::string>{"barge-in local"});
  for (auto* peer : {&bob, &carol}) {
    DatagramHeader header;
    std::vector<uint8_t> payload;
    ASSERT_TRUE(peer->Receive(header, payload));
    EXPECT_EQ(header.message_code, 151);
    EXPECT_EQ(header.datatype, kSignallingDatatype);
    const bool toBob = peer == &bob;
    EXPECT_EQ(header.session_ssrc, toBob ? 31u : 32u);
    EXPECT_EQ(DecryptAsPeer(header, payload, toBob ? 900 : 901, toBob ? 1 : 2), std::string("MODE|3", 7));
  }

  Dispatched(188, "MODE|3", kBridgeDatatype);
  EXPECT_TRUE(Logged("[ERROR] LOCALMSG_BARGE_IN_MODE_ACTIVATED "));
  EXPECT_EQ(Calls().size(), 1u);
  DatagramHeader header;
  std::vector<uint8_t> payload;
  EXPECT_FALSE(bob.Receive(header, payload, false));
}

TEST_F(Dispatch, APeersBargeInNoticeStartsTheBargeInForThisSideOnceDecrypted) {
  Dispatched(151, "MODE|3", kSignallingDatatype, 900, 31);
  EXPECT_TRUE(Calls().empty()) << "no session of the sender";
  controller_.sessionsDecrypt = true;
  Dispatched(151, "MODE|3", kSignallingDatatype, 901, 32);  // another sender: not a repeat
  EXPECT_TRUE(Logged(" rcv BARGEIN_NOTIFICATION_MULTICAST"));
  EXPECT_EQ(Calls(), std::vector<std::string>{"barge-in remote"});
}

TEST_F(Dispatch, BargeInModeFromTheBridgeOnlyLogs) {
  EXPECT_EQ(Bridge("/188/", "MODE|3"), 0);
  EXPECT_TRUE(Logged("[ERROR] LOCALMSG_BARGE_IN_MODE_ACTIVATED "));
  EXPECT_TRUE(Calls().empty());
}

TEST_F(Dispatch, ACameraCommandRequestGoesToTheContactOnlyDuringACall) {
  StartSending();
  PlainSocket bob;
  AddSession(AddContact(900, "bob", bob.Port()), 31, 1);
  controller_.Session()->CALL_SESSION_ID = 31;
  DatagramHeader header;
  std::vector<uint8_t> payload;

  Dispatched(177, "zoom", kLocalDatatype, 900);
  EXPECT_FALSE(bob.Receive(header, payload, false)) << "no call";
  controller_.Session()->inCall = 1;
  Dispatched(177, "zoom in", kLocalDatatype, 900);
  ASSERT_TRUE(bob.Receive(header, payload));
  EXPECT_EQ(header.message_code, 167);
  EXPECT_EQ(header.session_ssrc, 31u);
  EXPECT_EQ(DecryptAsPeer(header, payload, 900, 1), std::string("zoom in", 8));
}

TEST_F(Dispatch, BandwidthTestBytesAddUpAndStopAtTheTop) {
  Dispatched(143, std::string(99, 'x'), kSignallingDatatype);
  EXPECT_EQ(controller_.Session()->bandwidthTestByteCount, 100);
  controller_.Session()->bandwidthTestByteCount = INT32_MAX - 10;
  Dispatched(143, std::string(99, 'x'), kSignallingDatatype);
  EXPECT_EQ(controller_.Session()->bandwidthTestByteCount, INT32_MAX);
}

TEST_F(Dispatch, IncomingCallsNeedALogin) {
  Dispatched(131, "invite", kSignallingDatatype, 900);
  EXPECT_TRUE(Logged("  !!!! NOT-LOGGED-IN CANNOT PROCESS INCOMMING CALL / INVALID . !!!! "));
  EXPECT_TRUE(Calls().empty());
  LogIn();
  Dispatched(131, "invite", kSignallingDatatype, 901);
  Dispatched(132, "conference", kSignallingDatatype, 902);
  EXPECT_TRUE(Logged("  ---- INCOMMING__INVITE ----- "));
  EXPECT_TRUE(Logged("  ----INCOMMING_MULTI_CONF_REQUEST.----- "));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"incoming 131", "incoming 132"}));
}

TEST_F(Dispatch, LocalCodesReachTheirOperations) {
  job_unit_context logout;
  logout.message_code = 105;
  logout.datatype = kBridgeDatatype;
  logout.abort = 1;
  controller_.ProcessControlMessage(logout);
  job_unit_context registration;
  registration.message_code = 175;
  registration.datatype = kSignallingDatatype;
  controller_.ProcessControlMessage(registration);
  Dispatched(179, "error", kSignallingDatatype);
  job_unit_context report;  // from a local player's own socket
  report.message_code = 173;
  report.datatype = kSignallingDatatype;
  report.Str = "127.0.0.1";
  report.remote_port = 50000;
  controller_.ProcessControlMessage(report);
  for (int code : {112, 116, 118, 130, 139, 142, 151, 167, 176}) Dispatched(static_cast<uint8_t>(code), "x");
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{"logout admin", "shutdown", "expired", "server error", "report candidate"}));
}

}  // namespace
