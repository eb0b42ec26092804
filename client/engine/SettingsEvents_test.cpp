// The engine's alarms on a prepared controller with a hand-moved clock: a
// server error told to the user, the peers and the web service (the stand-in),
// failed host registrations while logged in and logged out, and the stop of a
// jumbo monitoring.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <memory>
#include <mutex>

#include "agent/ContactTable.h"
#include "agent/records/NetworkSession.h"
#include "common/base/Base64.h"
#include "common/net/DatagramHeader.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WebServiceStandIn.h"
#include "testsupport/agent/SessionTestKeys.h"
#include "testsupport/client/engine/TestController.h"

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr uint8_t kSignallingDatatype = 2;
constexpr uint32_t kBobId = 900;
constexpr uint32_t kCallSession = 31;
constexpr uint8_t kBobSeed = 1;
constexpr const char* kRecommendText =
    "Problem encountered during session verification. We recommend you to re-login. Thanks ";
constexpr const char* kClosingText =
    "Problem encountered during session verification. Application will now close. Please re-login and try again. "
    "Thanks ";

// Records the texts shown to the user and the shutdowns asked for.
class Observed : public OrvikCommon {
 public:
  std::vector<std::string> Shown() {
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_;
  }
  int shutdowns = 0;

 protected:
  bool showMessage(const std::string& text, int /*timeoutMs*/, uint8_t /*flag*/, bool /*question*/,
                   const job_unit_context* /*job*/) override {
    std::lock_guard<std::mutex> lock(mutex_);
    shown_.push_back(text);
    return true;
  }
  void Shutdown() override { ++shutdowns; }

 private:
  std::mutex mutex_;
  std::vector<std::string> shown_;
};

using Controller = Prepared<Observed>;

// A UDP socket on a loopback port of the system's choice that reads whole
// datagrams, as the peer in the call would.
class PeerSocket {
 public:
  PeerSocket() : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    timeval timeout{2, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  }
  ~PeerSocket() { close(fd_); }
  PeerSocket(const PeerSocket&) = delete;
  PeerSocket& operator=(const PeerSocket&) = delete;
  uint16_t Port() const { return port_; }
  // The next message within 2 s (`wait` false: only what is there already),
  // decrypted as the peer reads it.
  bool Receive(job_unit_context& message, std::string& plain, bool wait = true) {
    uint8_t buffer[2048];
    const ssize_t size = recv(fd_, buffer, sizeof buffer, wait ? 0 : MSG_DONTWAIT);
    DatagramHeader header;
    if (size <= 0 || !ParseDatagramHeader(buffer, static_cast<size_t>(size), header)) return false;
    message.message_code = header.message_code;
    message.datatype = header.datatype;
    message.session_ssrc = header.session_ssrc;
    message.group_timestamp = header.group_timestamp;
    message.length = header.length;
    message.data_buffer = buffer + 26;
    const std::vector<uint8_t> bytes = DecryptAsPeer(message, kBobId, header.Sender_ID, kBobSeed);
    message.data_buffer = nullptr;
    plain.assign(bytes.begin(), bytes.end());
    return true;
  }

 private:
  int fd_;
  uint16_t port_ = 0;
};

class EngineEvents : public ::testing::Test {
 protected:
  EngineEvents() {
    ClientCoreAgent& agent = *controller_.Agent();
    agent.SetPause([](milliseconds) {});
    agent.SetWorkerTaskObserver([this](const WorkerTaskContext& task) {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back(std::to_string(task.type) + " " + task.text1);
    });
  }
  ~EngineEvents() override {
    if (started_) controller_.Agent()->StopNetworkAgentRoutine();
  }

  // The agent certified by the stand-in web service as "alice", its
  // transports up, and the user logged in.
  void LogInAtStandIn() {
    standIn_ = std::make_unique<WebServiceStandIn>(folder_.Path());
    ASSERT_TRUE(standIn_->Started()) << standIn_->Failure();
    ClientCoreAgent& agent = *controller_.Agent();
    agent.Initialize("events test", 0);
    agent.StartUDPRemoteReceiver(0);
    started_ = true;
    agent.AddWebServiceHost("22", 1, "MAC", standIn_->Host(), 80, standIn_->PublicKeyText(), "",
                            WebServiceStandIn::kServicePath);
    std::string numericId, userType, errorText;
    ASSERT_EQ(agent.RegisterAgentCertificate(LoginContext(), "alice", "front--sid--tok", numericId, userType,
                                             errorText),
              ClientCoreAgent::kRegistered)
        << errorText;
    controller_.Session()->loggedIn = 1;
  }
  // Bob in a live call session with this side, reached at `peer`.
  void CallWithBob(const PeerSocket& peer) {
    UserContactInfos user;
    user.UserNumericID = kBobId;
    user.UserName = "bob";
    AddOrUpdateContact(&user, controller_.Agent()->Contacts(), false);
    auto& contact = *static_cast<NetworkContact*>(controller_.Agent()->Contacts().at(kBobId));
    contact.endpoint = HostDataSet("35", kBobId, "", "127.0.0.1", peer.Port(), "", "", 0);
    auto* session = new NetworkSession(kCallSession);
    ASSERT_TRUE(session->Init(SeededExchange(kCallSession, kBobSeed), controller_.Agent()->GetMyNumericID(), kBobId));
    session->Touch();
    ASSERT_TRUE(AddIndexable(contact.sessions, kCallSession, session));
  }
  // The report data that the stand-in recorded with `status`, once there.
  std::vector<std::string> ReportsAtStandIn(const std::string& status) {
    std::vector<std::string> reports;
    Eventually([&] {
      reports.clear();
      for (const std::string& record : standIn_->Records()) {
        const size_t at = record.find("\"data\": \"status=" + status);
        if (at != std::string::npos) reports.push_back(record.substr(at + 9, record.find('"', at + 9) - at - 9));
      }
      return !reports.empty();
    });
    return reports;
  }
  // A failed or successful host registration as the worker task posts it.
  void HostRegistrationResult(bool failed) {
    job_unit_context result;
    result.message_code = 175;
    result.datatype = kSignallingDatatype;
    result.abort = failed ? 1 : 0;
    controller_.ProcessControlMessage(result);
  }
  // Runs `action`, which shows the user one text, and waits until the text's
  // thread has let go of the controller.
  std::string ShownBy(const std::function<void()>& action) {
    controller_.SetOnHoldMessage(true);
    const size_t before = controller_.Shown().size();
    action();
    EXPECT_TRUE(Eventually([&] { return !controller_.OnHoldMessage(); }));
    const std::vector<std::string> shown = controller_.Shown();
    return shown.size() == before + 1 ? shown.back() : "<" + std::to_string(shown.size() - before) + " texts>";
  }
  bool Logged(const std::string& line) const { return controller_.Log().find(line) != std::string::npos; }
  std::vector<std::string> Tasks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return tasks_;
  }

  ScratchFolder folder_;
  std::unique_ptr<WebServiceStandIn> standIn_;  // for the tests that log in
  Controller controller_;
  std::mutex mutex_;
  std::vector<std::string> tasks_;
  bool started_ = false;
};

job_unit_context ServerError(const std::string& text, bool abort) {
  job_unit_context job;
  job.message_code = 179;
  job.datatype = kSignallingDatatype;
  job.message_text = text;
  job.abort = abort ? 1 : 0;
  return job;
}

TEST_F(EngineEvents, AServerErrorInACallTellsTheUserThePeerAndTheWebServiceAndWithAbortEndsTheCall) {
  LogInAtStandIn();
  PeerSocket bob;
  CallWithBob(bob);

  job_unit_context error = ServerError("recorder unreachable", true);
  EXPECT_EQ(ShownBy([&] { controller_.ProcessControlMessage(error); }), "recorder unreachable");

  job_unit_context message;
  std::string text;
  ASSERT_TRUE(bob.Receive(message, text));
  EXPECT_EQ(message.message_code, 142);
  EXPECT_EQ(message.datatype, kSignallingDatatype);
  EXPECT_EQ(message.session_ssrc, kCallSession);
  EXPECT_EQ(text, std::string("recorder unreachable", 21)) << "the text with its NUL";
  EXPECT_EQ(ReportsAtStandIn("err_badnet"),
            std::vector<std::string>{"status=err_badnet&sessionid=31&local_user_id=alice&remote_user_id=bob"
                                     "&capture_status=blank"});
  const std::vector<microseconds> pauses = controller_.TestClock().Pauses();
  EXPECT_NE(std::find(pauses.begin(), pauses.end(), milliseconds(500)), pauses.end()) << "the pause before CLOSE";
  ASSERT_TRUE(bob.Receive(message, text));
  EXPECT_EQ(message.message_code, 139);
  EXPECT_EQ(text, std::string("TERMINATION_STATUS_FINISHED", 28));
  EXPECT_TRUE(Logged(" ERROR::_SERVER_ = recorder unreachable  -- "));
}

TEST_F(EngineEvents, AServerErrorWithoutAbortOrCallEndsNothing) {
  LogInAtStandIn();
  EXPECT_EQ(ShownBy([&] {
              job_unit_context error = ServerError("no call yet", true);
              controller_.ProcessControlMessage(error);
            }),
            "no call yet");
  EXPECT_TRUE(Logged(" ERROR::_SERVER_ = no call yet  -- "));
  EXPECT_TRUE(controller_.TestClock().Pauses().empty()) << "no call: no pause, no CLOSE";

  PeerSocket bob;
  CallWithBob(bob);
  job_unit_context error = ServerError("report failed", false);
  EXPECT_EQ(ShownBy([&] { controller_.ProcessControlMessage(error); }), "report failed");
  job_unit_context message;
  std::string text;
  ASSERT_TRUE(bob.Receive(message, text));
  EXPECT_EQ(message.message_code, 142);
  EXPECT_FALSE(bob.Receive(message, text, false)) << "the call goes on";
  EXPECT_TRUE(controller_.TestClock().Pauses().empty());
}

TEST_F(EngineEvents, AServerErrorFromAnAddressDoesNothingAtAll) {
  LogInAtStandIn();
  PeerSocket bob;
  CallWithBob(bob);
  const size_t recordsBefore = standIn_->Records().size();
  const size_t tasksBefore = Tasks().size();
  job_unit_context fromAddress = ServerError("forged", true);
  fromAddress.Str = "10.0.0.1";
  controller_.OnServerError(fromAddress);
  job_unit_context fromPort = ServerError("forged", true);
  fromPort.remote_port = 61115;
  controller_.OnServerError(fromPort);

  job_unit_context message;
  std::string text;
  EXPECT_FALSE(bob.Receive(message, text, false));
  EXPECT_EQ(Tasks().size(), tasksBefore);
  EXPECT_EQ(standIn_->Records().size(), recordsBefore);
  EXPECT_FALSE(Logged("forged"));
  EXPECT_TRUE(controller_.TestClock().Pauses().empty());
  usleep(100000);  // a message task would have shown its text by now
  EXPECT_TRUE(controller_.Shown().empty());
}

TEST_F(EngineEvents, LoggedInTheSecondFailedRegistrationClosesTheLoginAndASuccessInBetweenForgives) {
  controller_.Agent()->SetMyID(501);  // registered, so that the logoff runs
  controller_.Session()->loggedIn = 1;

  EXPECT_EQ(ShownBy([&] { HostRegistrationResult(true); }), kRecommendText);
  EXPECT_EQ(controller_.HostRegistrationFailures(), 1);
  HostRegistrationResult(false);
  EXPECT_EQ(controller_.HostRegistrationFailures(), 0);
  EXPECT_EQ(ShownBy([&] { HostRegistrationResult(true); }), kRecommendText);
  EXPECT_EQ(controller_.Session()->loggedIn, 1) << "a single failure only warns";
  EXPECT_FALSE(Logged("LOGOFF"));

  EXPECT_EQ(ShownBy([&] { HostRegistrationResult(true); }), kClosingText);
  EXPECT_TRUE(Logged(" --------------- LOGOFF ----------- "));
  EXPECT_EQ(controller_.Session()->loggedIn, 0);
  const std::vector<microseconds> pauses = controller_.TestClock().Pauses();
  EXPECT_NE(std::find(pauses.begin(), pauses.end(), milliseconds(6000)), pauses.end());
  EXPECT_EQ(controller_.HostRegistrationFailures(), 1) << "cleared by the logoff, then counted";
  EXPECT_FALSE(Logged("IN CALL")) << "no call ran";

  // Logged out now: the next failure closes the client.
  HostRegistrationResult(true);
  EXPECT_EQ(controller_.Session()->state, -1);
}

TEST_F(EngineEvents, LoggedOutOnlyTheSecondFailedRegistrationClosesTheClient) {
  HostRegistrationResult(true);
  EXPECT_EQ(controller_.Session()->state, 1);
  HostRegistrationResult(false);
  HostRegistrationResult(true);
  EXPECT_EQ(controller_.Session()->state, 1) << "the success in between reset the count";
  controller_.ClientManagerStep();
  EXPECT_EQ(controller_.shutdowns, 0);

  HostRegistrationResult(true);
  EXPECT_EQ(controller_.Session()->state, -1);
  EXPECT_EQ(controller_.HostRegistrationFailures(), 2);
  controller_.ClientManagerStep();
  EXPECT_EQ(controller_.shutdowns, 1);
  usleep(100000);  // a message task would have shown its text by now
  EXPECT_TRUE(controller_.Shown().empty()) << "nobody to tell while logged out";
}

TEST_F(EngineEvents, AFailedRegistrationInACallIsReportedForTheCall) {
  LogInAtStandIn();
  PeerSocket bob;
  CallWithBob(bob);
  EXPECT_EQ(ShownBy([&] { HostRegistrationResult(true); }), kRecommendText);
  EXPECT_TRUE(Logged("  :::::::::::::ERROR::::::::IN CALL:::WEB EXPIRED !!!  "));
  EXPECT_EQ(ReportsAtStandIn("err_webexpired"),
            std::vector<std::string>{"status=err_webexpired&sessionid=31&local_user_id=alice&remote_user_id=bob"
                                     "&capture_status=blank"});
}

TEST_F(EngineEvents, AJumboMonitoringIsStoppedOnlyForATextOfMoreThanOneHundredCharacters) {
  // 78 characters make 104 of Base64.
  const std::string command = "<command kind=\"jumbo\">watching session 42 for the administrator</command> end";
  std::string encoded;
  Base64EncodeToString(reinterpret_cast<const uint8_t*>(command.data()), static_cast<int>(command.size()), encoded);
  ASSERT_EQ(encoded.size(), 104u);
  controller_.StoreJumboMonitoringText(40, 5, std::string(100, 'A'), 7200);
  controller_.StoreJumboMonitoringText(41, 5, std::string(101, 'A'), 7200);
  controller_.StoreJumboMonitoringText(42, 5, encoded, 7200);
  ClientCoreAgent& agent = *controller_.Agent();

  const struct {
    uint32_t session;
    bool stopped;
  } cases[] = {{39, false}, {40, false}, {41, true}, {42, true}};
  for (const auto& c : cases) {
    job_unit_context closed;
    closed.session_ssrc = c.session;
    EXPECT_EQ(controller_.StopJumboLiveMonitoring(closed), c.stopped) << c.session;
    EXPECT_EQ(agent.RunAgentStep(), c.stopped ? 0 : -1) << c.session << ": a message on the agent's list";
  }
  // Neither text is a signed command: the agent drops both, with one line.
  EXPECT_EQ(CountOccurrences(controller_.Log(), "CMD_REC[109] VERIFICATION FAILED from addr= port=0 (malformed)"),
            1u);
}

}  // namespace
