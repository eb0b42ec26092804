// The remote screens' reports (173) and closings (174) on a prepared
// controller: what reaches the video path's media queues, the session texts
// and reports they renew, and the end of the own call or of a monitoring.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "agent/ContactTable.h"
#include "agent/records/CloudUser.h"
#include "agent/records/NetworkSession.h"
#include "agent/records/RecordCommandInfos.h"
#include "client/engine/JobText.h"
#include "common/net/DatagramHeader.h"
#include "testsupport/agent/SessionTestKeys.h"
#include "testsupport/client/engine/TestController.h"

namespace {

constexpr uint32_t kOwnId = 77;
constexpr uint32_t kPeer = 900;
constexpr uint32_t kSession = 31;
constexpr uint32_t kTarget = 500;
constexpr uint32_t kMonitoredSession = 61;

// Keeps what the controller hands to the worker tasks.
class Observed : public OrvikCommon {
 public:
  std::vector<std::string> events;

  void Record(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events.push_back(event);
  }

 private:
  std::mutex mutex_;
};

class PlayerReports : public ::testing::Test {
 protected:
  PlayerReports() {
    controller_.Agent()->SetWorkerTaskObserver([this](const WorkerTaskContext& task) {
      controller_.Record("task " + std::to_string(task.type) + " " + task.text1 + " " + task.text2 + " " +
                         task.report);
    });
    controller_.Session()->inCall = 1;
  }
  ~PlayerReports() override {
    if (sending_) controller_.Agent()->StopNetworkAgentRoutine();
  }

  // A message from a screen's loopback socket; the payload is the mode text.
  job_unit_context Player(uint8_t code, const std::string& mode, uint32_t sender = kPeer, uint32_t session = kSession) {
    job_unit_context job;
    job.message_code = code;
    job.datatype = 2;
    job.Sender_ID = sender;
    job.Receiver_ID = kOwnId;
    job.session_ssrc = session;
    job.Seqnumber = 12;
    job.Str = "127.0.0.1";
    job.remote_port = 40000;
    job.created = controller_.TestClock().Now();
    job.length = static_cast<uint32_t>(mode.size() + 1);
    job_.reset(static_cast<uint8_t*>(std::malloc(job.length)));
    std::memcpy(job_.get(), mode.c_str(), job.length);
    job.data_buffer = job_.get();
    return job;
  }
  NetworkContact& AddContact(IndexableMap& table, uint32_t id, const std::string& name, uint16_t port = 0) {
    UserContactInfos user;
    user.UserNumericID = id;
    user.UserName = name;
    AddOrUpdateContact(&user, table, false);
    auto& contact = *static_cast<NetworkContact*>(table.at(id));
    contact.endpoint = HostDataSet("35", id, "", "127.0.0.1", port, "", "", 0);
    contact.contactInfos.timeStamp = controller_.TestClock().Now();
    return contact;
  }
  NetworkSession& AddSession(NetworkContact& contact, uint32_t sessionId, uint32_t timeLeft, const std::string& name) {
    auto* session = new NetworkSession(sessionId);
    EXPECT_TRUE(session->Init(SeededExchange(sessionId, 1), kOwnId, contact.contactInfos.UserNumericID));
    session->TimeLeft = timeLeft;
    session->Name = name;
    EXPECT_TRUE(AddIndexable(contact.sessions, sessionId, session));
    return *session;
  }
  // A monitored user whose call with someone runs in `kMonitoredSession`.
  void AddMonitoredCall(uint32_t timeLeft, const std::string& name) {
    RecordCommandInfos record;
    record.UserName = "carol";
    CloudUser* target = controller_.Agent()->AddMonitorTarget(kTarget, record, 1);
    ASSERT_NE(target, nullptr);
    AddSession(AddContact(target->contacts, 600, "dave"), kMonitoredSession, timeLeft, name);
  }
  void StartSending() {
    ClientCoreAgent& agent = *controller_.Agent();
    agent.Initialize("player reports test", 0);
    agent.StartUDPRemoteReceiver(0);
    agent.SetMyID(kOwnId);
    sending_ = true;
  }
  std::vector<std::string> Events() { return controller_.events; }
  bool Logged(const std::string& line) const { return controller_.Log().find(line) != std::string::npos; }

  Prepared<Observed> controller_;
  std::unique_ptr<uint8_t, decltype(&std::free)> job_{nullptr, &std::free};
  bool sending_ = false;
};

TEST_F(PlayerReports, TheOwnCallsReportCarriesThePeerAndTheSessionTextToTheDirectQueue) {
  NetworkContact& contact = AddContact(controller_.Agent()->Contacts(), kPeer, "bob");
  AddSession(contact, kSession, 600, EncodedBase64("Visit"));
  job_unit_context report = Player(173, "MODE_STANDARD");
  controller_.ProcessControlMessage(report);

  std::list<job_unit_context> queued = controller_.DirectMediaQueue().TakeAll();
  ASSERT_EQ(queued.size(), 1u);
  const job_unit_context& entry = queued.front();
  EXPECT_EQ(entry.message_code, 173);
  EXPECT_EQ(entry.Sender_ID, kPeer);
  EXPECT_EQ(entry.session_ssrc, kSession);
  EXPECT_EQ(entry.Seqnumber, 12u);
  EXPECT_EQ(entry.Str, "127.0.0.1");
  EXPECT_FALSE(entry.abort);
  EXPECT_EQ(entry.data_buffer, nullptr);
  EXPECT_EQ(entry.uname, "bob");
  EXPECT_EQ(entry.message_text, "600|" + EncodedBase64("Visit"));
  EXPECT_TRUE(controller_.RelayedMediaQueue().TakeAll().empty());
  EXPECT_TRUE(Events().empty()) << "no report due";
  EXPECT_EQ(contact.sessionInfos, "") << "no capture starting, no barge-in: the description stays";
}

TEST_F(PlayerReports, DuringABargeinTheSessionTextNamesItAndAfterFourMinutesTheCallIsReported) {
  NetworkContact& contact = AddContact(controller_.Agent()->Contacts(), kPeer, "bob");
  AddSession(contact, kSession, 600, EncodedBase64("Visit"));
  controller_.SetBargeinMode(2);
  controller_.TestClock().Set(controller_.TestClock().Now() + 241);
  job_unit_context report = Player(173, "MODE_STANDARD");
  controller_.ProcessControlMessage(report);

  ASSERT_EQ(Events().size(), 1u);
  EXPECT_NE(Events()[0].find("status=middle_session&sessionid=31"), std::string::npos) << Events()[0];
  // What the renewed description says is read by a recorder in
  // SessionInfosText_test.cpp.
  EXPECT_NE(contact.sessionInfos, "");
  EXPECT_TRUE(Logged("---Report Candidate= Visit|bargein:2 --- "));
  EXPECT_EQ(controller_.DirectMediaQueue().TakeAll().size(), 1u);

  // The stamp moved: the next report within four minutes reports nothing.
  job_unit_context next = Player(173, "MODE_STANDARD");
  controller_.ProcessControlMessage(next);
  EXPECT_EQ(Events().size(), 1u);
}

TEST_F(PlayerReports, NothingHappensOutsideACallWithoutATextOrForAnUnknownPeer) {
  AddSession(AddContact(controller_.Agent()->Contacts(), kPeer, "bob"), kSession, 600, EncodedBase64("Visit"));
  controller_.Session()->inCall = 0;
  job_unit_context outside = Player(173, "MODE_STANDARD");
  controller_.ProcessControlMessage(outside);
  job_unit_context closing = Player(174, "MODE_STANDARD");
  controller_.ProcessControlMessage(closing);
  controller_.Session()->inCall = 1;
  job_unit_context empty = Player(174, "");
  controller_.ProcessControlMessage(empty);
  job_unit_context stranger = Player(173, "MODE_STANDARD", 901);
  controller_.ProcessControlMessage(stranger);
  job_unit_context unmonitored = Player(173, "MODE_MONITORING", 901);
  controller_.ProcessControlMessage(unmonitored);

  EXPECT_TRUE(controller_.DirectMediaQueue().TakeAll().empty());
  EXPECT_TRUE(controller_.RelayedMediaQueue().TakeAll().empty());
  EXPECT_NE(controller_.Agent()->FindContact(kPeer), nullptr);
  EXPECT_FALSE(Logged("On VideoPlayer DeleteRegistration"));
}

TEST_F(PlayerReports, AMonitoredCallsReportGoesToTheRelayedQueueWithTheRiskProfile) {
  AddMonitoredCall(100, EncodedBase64("Watch"));
  job_unit_context report = Player(173, "MODE_MONITORING", kTarget, kMonitoredSession);
  controller_.ProcessControlMessage(report);
  job_unit_context otherSession = Player(173, "MODE_JUMBOMONITORING", kTarget, 62);
  controller_.ProcessControlMessage(otherSession);

  std::list<job_unit_context> queued = controller_.RelayedMediaQueue().TakeAll();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued.front().message_text, "98|" + EncodedBase64("Watch|riskprofile:1"));
  EXPECT_TRUE(controller_.DirectMediaQueue().TakeAll().empty());
}

TEST_F(PlayerReports, ClosingTheOwnCallsScreenClosesTheSessionWithThePeerAndReportsTheEnd) {
  int peer = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(peer, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  getsockname(peer, reinterpret_cast<sockaddr*>(&address), &length);
  timeval timeout{2, 0};
  setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  StartSending();
  AddSession(AddContact(controller_.Agent()->Contacts(), kPeer, "bob", ntohs(address.sin_port)), kSession, 600,
             EncodedBase64("Visit"));

  job_unit_context closing = Player(174, "MODE_STANDARD");
  controller_.ProcessControlMessage(closing);
  EXPECT_TRUE(Logged("  ---------- On VideoPlayer DeleteRegistration  : sess=31 user=900  mode=MODE_STANDARD  "));
  std::list<job_unit_context> queued = controller_.DirectMediaQueue().TakeAll();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_TRUE(queued.front().abort);
  EXPECT_EQ(controller_.Agent()->FindContact(kPeer), nullptr);
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_NE(Events()[0].find("status=finished&sessionid=31"), std::string::npos) << Events()[0];

  uint8_t datagram[2048];
  const ssize_t size = recv(peer, datagram, sizeof datagram, 0);
  close(peer);
  DatagramHeader header;
  ASSERT_TRUE(ParseDatagramHeader(datagram, static_cast<size_t>(std::max<ssize_t>(size, 0)), header));
  EXPECT_EQ(header.message_code, 139);
  EXPECT_EQ(header.session_ssrc, kSession);
  NetworkSession peerSide(kSession);
  ASSERT_TRUE(peerSide.Init(SeededExchange(kSession, 1), kPeer, kOwnId));
  std::vector<uint8_t> plain(header.length);
  ASSERT_TRUE(peerSide.Crypt(datagram + kDatagramHeaderSize, header.group_timestamp, header.length, plain.data()));
  EXPECT_EQ(std::string(plain.begin(), plain.end()), std::string("TERMINATION_STATUS_FINISHED", 28));
}

TEST_F(PlayerReports, ClosingAMonitoringScreenStopsTheMonitoringOrKillsTheTargetOnAnAdministratorsOrder) {
  struct Case {
    std::string mode;
    std::vector<std::string> tasks;
    bool killed;
  };
  AddMonitoredCall(100, EncodedBase64("Watch"));
  for (const Case& c :
       {Case{"NORMAL_CLOSE|x", {"task 11 StopLiveMonitoringRequest carol "}, false},
        Case{"MODE_MONITORING|ADMIN_INTERRUPTED|b|c", {"task 11 StopLiveMonitoringRequest carol "}, false},
        Case{"MODE_MONITORING|ADMIN_INTERRUPTED|b|c|d", {"task 12 MODE_MONITORING|c|d carol "}, true},
        Case{"MODE_MONITORING|ADMIN_INTERRUPTED|b|c|d|e", {"task 12 MODE_MONITORING|c|d|e carol "}, true}}) {
    SCOPED_TRACE(c.mode);
    controller_.events.clear();
    job_unit_context closing = Player(174, c.mode, kTarget, kMonitoredSession);
    controller_.ProcessControlMessage(closing);
    std::vector<std::string> tasks;
    for (const std::string& event : Events())
      if (event.rfind("task 11", 0) == 0 || event.rfind("task 12", 0) == 0) tasks.push_back(event);
    EXPECT_EQ(tasks, c.tasks);
    EXPECT_EQ(Logged("-- ProcessRequestToKillTarget :  carol  "), c.killed);
    std::list<job_unit_context> queued = controller_.RelayedMediaQueue().TakeAll();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_TRUE(queued.front().abort);
  }
  job_unit_context oneField = Player(174, "NORMAL_CLOSE", kTarget, kMonitoredSession);
  controller_.ProcessControlMessage(oneField);
  EXPECT_TRUE(controller_.RelayedMediaQueue().TakeAll().empty());
}

}  // namespace
