// Worker task types 6 to 14 and the session status reports against the
// stand-in web service: what each task asks the service, and what it posts
// back into the agent's incoming list, in order with the pauses it takes.
// The pauses return at once; each is written into the event list together
// with the messages posted before it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <cstdlib>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "agent/ClientCoreAgent.h"
#include "common/base/Base64.h"
#include "common/base/FileHelpers.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WebServiceStandIn.h"
#include "testsupport/agent/AgentTestInbox.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kOwnId = 1234;

std::string Base64Of(const std::string& text) {
  std::string encoded;
  Base64EncodeToString(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()), encoded);
  return encoded;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

size_t CountThreads() {
  size_t count = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return 0;
  while (const dirent* entry = readdir(tasks))
    if (entry->d_name[0] != '.') ++count;
  closedir(tasks);
  return count;
}

// The agent with its incoming list open to the test.
class ObservedAgent : public ClientCoreAgent {
 public:
  using ClientCoreAgent::ClientCoreAgent;
  std::list<job_unit_context> Take() { return TakeIncoming(); }
};

class WorkerTasks : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(standIn_.Started()) << standIn_.Failure(); }

  // A certified agent "alice" (1234) with the stand-in as its web service.
  void Login(int webTaskValue) {
    agent_.Initialize("agent under test", webTaskValue);
    agent_.SetPause([this](std::chrono::milliseconds duration) { Note("pause " + std::to_string(duration.count())); });
    agent_.AddWebServiceHost("22", 1, "MAC", standIn_.Host(), 80, standIn_.PublicKeyText(), "",
                             WebServiceStandIn::kServicePath);
    std::string numericId, userType, errorText;
    ASSERT_EQ(agent_.RegisterAgentCertificate(LoginContext(), "alice", "front--sid--tok", numericId, userType,
                                              errorText),
              ClientCoreAgent::kRegistered)
        << errorText;
    ASSERT_EQ(application_.WaitFor(1).size(), 1u) << "the host registration's result";
    recordsSeen_ = standIn_.Records().size();
    events_.clear();
  }

  // Writes the messages posted so far, then the note.
  void Note(const std::string& note) {
    std::lock_guard<std::mutex> lock(mutex_);
    DrainPosts();
    if (!note.empty()) events_.push_back(note);
  }
  void DrainPosts() {
    for (job_unit_context& job : agent_.Take()) {
      std::string data(reinterpret_cast<const char*>(job.data_buffer), job.length > 0 ? job.length - 1 : 0);
      if (job.message_code == 172) data = HostsOf(data);
      events_.push_back("post " + std::to_string(job.message_code) + " from=" + std::to_string(job.Sender_ID) +
                        " to=" + std::to_string(job.Receiver_ID) + " session=" + std::to_string(job.session_ssrc) +
                        " uname=" + job.uname + " repeat=" + std::to_string(job.is_repeat) +
                        " risk=" + std::to_string(job.auxiliary_value) + " data=" + data +
                        " text=" + job.message_text);
      std::free(job.data_buffer);
    }
  }
  std::string HostsOf(const std::string& list) {
    HostList hosts;
    if (!agent_.Builder().ParseHostList(list, hosts)) return "<no host list>";
    std::string text;
    for (const HostDataSet& host : hosts) text += host.HostIP + ":" + std::to_string(host.HostPort) + ";";
    return text;
  }
  // The events once `count` of them are there (or 5 s passed), and a short
  // while later, so that nothing posted late goes unseen.
  std::vector<std::string> Events(size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
      Note("");
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (events_.size() >= count) break;
      }
      std::this_thread::sleep_for(5ms);
    }
    std::this_thread::sleep_for(150ms);
    Note("");
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> events;
    events.swap(events_);
    return events;
  }
  // The requests recorded since the last call.
  std::vector<std::string> NewRecords() {
    const std::vector<std::string> records = standIn_.Records();
    std::vector<std::string> fresh(records.begin() + static_cast<long>(recordsSeen_), records.end());
    recordsSeen_ = records.size();
    return fresh;
  }

  ScratchFolder folder_;
  WebServiceStandIn standIn_{folder_.Path()};
  AgentTestInbox application_;
  ObservedAgent agent_{&AgentTestInbox::Collect, &application_, folder_.File("agent.log")};
  std::mutex mutex_;
  std::vector<std::string> events_;
  size_t recordsSeen_ = 0;
};

struct TaskCase {
  const char* what;
  std::string config;  // stand-in settings for this case
  uint8_t type;
  bool user;  // payload: bob, 77
  std::string text1, text2, report;
  int32_t value4;
  std::vector<std::string> events;
  std::vector<std::string> requests;  // names, in order
  std::string lastRecordHas;
};

TEST_F(WorkerTasks, EachTypeAsksTheServiceAndPostsItsResults) {
  Login(0);
  const std::string logFile = folder_.File("report.log");
  ASSERT_TRUE(WriteStrToFile("w", logFile, "log line one"));
  const std::string command = "<Request>signed command text</Request>";
  const std::string bobHosts = "10.0.0.7:4100;";
  const std::string bobHostLists =
      "{\"host_lists\": {\"77\": [{\"HostType\": \"36\", \"UserNumID\": \"77\", \"IP\": \"10.0.0.7\", \"Port\": "
      "\"4100\"}]}, \"numeric_ids\": {\"bob\": \"77\", \"carol\": \"78\"}, \"answer_names\": {\"carol\": \"Carol\"}}";
  const std::string firstConnect = "post 172 from=77 to=1234 session=0 uname= repeat=0 risk=0 data=" + bobHosts + " text=";
  const std::string secondConnect =
      "post 172 from=77 to=1234 session=0 uname=bob repeat=1 risk=0 data=" + bobHosts + " text=";
  const std::string sessionAnswer = "{\"reports\": {\"UserSessionInfosReport\": {\"end_time\": \"600\", \"Data\": "
                                    "\"abc\", \"RecordCommand\": \"";
  const TaskCase cases[] = {
      {"6: host list posted twice, 2 s apart", bobHostLists, WTASK_REQUEST_USER_HOST_LIST, true, "", "", "",
       0, {"pause 60", firstConnect, "pause 2000", secondConnect}, {"UserHostInfosRequest"}, "\"UserNumID\", \"77\""},
      {"7: numeric id, then the host list", "{}", WTASK_REQUEST_USER_NUMERIC_ID, false, "bob", "", "", 0,
       {"pause 100", firstConnect, "pause 2000", secondConnect},
       {"UserNumericIDRequest", "UserHostInfosRequest"}, "\"UserNumID\", \"77\""},
      {"7: an answer for a name that differs in case", "{}", WTASK_REQUEST_USER_NUMERIC_ID, false, "carol", "", "", 0,
       {"pause 100"}, {"UserNumericIDRequest"}, "\"UserName\", \"carol\""},
      {"8: a record command of 10 characters posts only 178",
       (sessionAnswer + "0123456789\"}}, \"refuse\": {}}"), WTASK_REPORT_SESSION_INFOS, false,
       "UserSessionInfosReport", "", "status=a", 0,
       {"pause 60", "pause 60",
        "post 178 from=55 to=1234 session=1001 uname= repeat=0 risk=0 data=600|abc text=UserSessionInfosReport"},
       {"UserSessionInfosReport"}, "\"data\": \"status=a\""},
      {"8: a longer one also posts 108, after value4 ms",
       (sessionAnswer + Base64Of(command) + "\"}}}"), WTASK_REPORT_SESSION_INFOS, false,
       "UserSessionInfosReport", "", "status=b", 250,
       {"pause 250", "pause 60",
        "post 178 from=55 to=1234 session=1001 uname= repeat=0 risk=0 data=600|abc text=UserSessionInfosReport",
        "post 108 from=1234 to=1234 session=0 uname= repeat=0 risk=0 data=" + command + " text="},
       {"UserSessionInfosReport"}, "\"data\": \"status=b\""},
      {"9: a failing critical report posts 179", "{\"refuse\": {\"UserSessionInfosReport\": \"DENIED\"}}",
       WTASK_REPORT_SESSION_INFOS_CRITICAL, false, "UserSessionInfosReport", "", "status=c", 0,
       {"pause 60", "post 179 from=55 to=1234 session=1001 uname= repeat=0 risk=0 data=UserSessionInfosReport "
                    "text=Non-recoverable Error: Status Report Failed"},
       {"UserSessionInfosReport"}, "\"data\": \"status=c\""},
      {"10: the log file with the certificate", "{\"refuse\": {}}", WTASK_REPORT_LOGFILE, false, logFile, "", "", 0,
       {"pause 60"}, {"UserLogfileReport"}, "\"data\": \"log line one\""},
      {"11: the answer's Data comes back as a stop command",
       ("{\"reports\": {\"StopLiveMonitoringRequest\": {\"Data\": \"" + Base64Of(command) + "\"}}}"),
       WTASK_REPORT_TO_PORTAL, false, "StopLiveMonitoringRequest", "portal data", "", 0,
       {"pause 60", "post 109 from=1234 to=1234 session=0 uname= repeat=0 risk=0 data=" + command + " text="},
       {"StopLiveMonitoringRequest"}, "\"data\": \"portal data\""},
      {"11: or as a record command",
       ("{\"reports\": {\"StartLiveMonitoringRequest\": {\"Data\": \"" + Base64Of(command) + "\"}}}"),
       WTASK_REPORT_TO_PORTAL, false, "StartLiveMonitoringRequest", "portal data", "", 0,
       {"pause 60", "post 108 from=1234 to=1234 session=0 uname= repeat=0 risk=0 data=" + command + " text="},
       {"StartLiveMonitoringRequest"}, "\"data\": \"portal data\""},
      {"12: the kill target's name", "{}", WTASK_NOTIFICATION_ADMIN_INTERRUPT_KILL_TARGET, false, "target-user", "",
       "", 0, {"pause 60"}, {"NotificationAdminInterruptKillTarget"}, "\"data\": \"target-user\""},
      {"13: a call, then two seconds later a record command",
       ("{\"reports\": {\"ValidateCallRequestXmlParams\": {\"SplitData\": [\"bob-call\", \"" + command +
        "\"]}}}"),
       WTASK_REPORT_TO_PORTAL_SPLIT, false, "ValidateCallRequestXmlParams", "call params", "", 0,
       {"pause 60", "post 104 from=1234 to=1234 session=0 uname= repeat=0 risk=0 data=bob-call text=", "pause 2000",
        "post 108 from=1234 to=1234 session=0 uname= repeat=0 risk=0 data=" + command + " text="},
       {"ValidateCallRequestXmlParams"}, "\"data\": \"call params\""},
      {"14: the barge-in event", "{}", WTASK_BARGE_IN_EVENT_INFO_PUSH, false, "event info", "", "", 0, {"pause 60"},
       {"BargeInEventInfoPushRequest"}, "\"data\": \"event info\""},
  };
  for (const TaskCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(standIn_.Configure(c.config));
    std::unique_ptr<UserContactInfos> bob;
    if (c.user) {
      bob = std::make_unique<UserContactInfos>();
      bob->UserName = "bob";
      bob->UserNumericID = 77;
    }
    const bool started = c.report.empty()
                             ? agent_.StartWorkerTask(c.type, std::move(bob), c.text1, c.text2, kOwnId, 55, 1001, c.value4)
                             : agent_.StartReportTask(c.type == WTASK_REPORT_SESSION_INFOS_CRITICAL, c.report, c.text1,
                                                      kOwnId, 55, 1001, c.value4);
    ASSERT_TRUE(started);
    EXPECT_EQ(Events(c.events.size()), c.events);
    const std::vector<std::string> records = NewRecords();
    std::vector<std::string> names;
    for (const std::string& record : records) {
      const size_t at = record.find("\"request\": \"");
      names.push_back(at == std::string::npos ? record : record.substr(at + 12, record.find('"', at + 12) - at - 12));
    }
    EXPECT_EQ(names, c.requests);
    if (!records.empty()) {
      EXPECT_TRUE(Contains(records.back(), c.lastRecordHas)) << records.back();
    }
    if (c.type == WTASK_REPORT_LOGFILE) {
      EXPECT_TRUE(Contains(records.back(), "\"CertficateProof\", \"")) << "the log file report proves the certificate";
    }
  }
  const std::string log = ReadWholeFile(folder_.File("agent.log"));
  EXPECT_TRUE(Contains(log, "RequestUserNumericID")) << "the failed lookup is reported";
  EXPECT_TRUE(Contains(log, " WTASK_REPORT_SESSION_INFOS  ERROR : status=c"));
}

// The log uploads that the stand-in recorded, once there are `count` of them
// (or after 5 s).
std::vector<std::string> LogUploads(const WebServiceStandIn& standIn, size_t count) {
  std::vector<std::string> uploads;
  for (int i = 0; i < 500 && uploads.size() < count; ++i) {
    if (i > 0) std::this_thread::sleep_for(10ms);
    uploads.clear();
    for (const std::string& record : standIn.Records())
      if (Contains(record, "\"request\": \"UserLogfileReport\"")) uploads.push_back(record);
  }
  return uploads;
}

TEST_F(WorkerTasks, ALogOf3MiBGoesUpAsItsLastMiB) {
  Login(0);
  constexpr size_t kMebibyte = size_t{1} << 20;
  const std::string logFile = folder_.File("big.log");
  std::string content;
  for (int line = 0; content.size() < 3 * kMebibyte; ++line) content += "line " + std::to_string(line) + " of the log\n";
  ASSERT_TRUE(WriteStrToFile("w", logFile, content));
  ASSERT_TRUE(agent_.StartWorkerTask(WTASK_REPORT_LOGFILE, nullptr, logFile, "", 0, 0, 0, 0));
  const std::vector<std::string> uploads = LogUploads(standIn_, 1);
  ASSERT_EQ(uploads.size(), 1u);
  const size_t dataAt = uploads[0].find("\"data\": \"");
  ASSERT_NE(dataAt, std::string::npos);
  const std::string data = uploads[0].substr(dataAt + 9, uploads[0].find('"', dataAt + 9) - dataAt - 9);
  std::string expected;  // as the record's JSON writes it
  for (char c : content.substr(content.size() - kMebibyte)) expected += c == '\n' ? std::string("\\n") : std::string(1, c);
  EXPECT_TRUE(data == expected) << "sent " << data.size() << " characters, expected " << expected.size();
  EXPECT_EQ(Events(1), std::vector<std::string>{"pause 60"});
}

// While an upload waits for the service, another is skipped with a log line;
// once it is answered, the next one goes.
TEST_F(WorkerTasks, OneLogUploadRunsAtATime) {
  Login(0);
  const std::string logFile = folder_.File("report.log");
  ASSERT_TRUE(WriteStrToFile("w", logFile, "log line one"));
  ASSERT_TRUE(standIn_.Configure("{\"delay\": {\"UserLogfileReport\": 1}}"));
  auto upload = [&] { return agent_.StartWorkerTask(WTASK_REPORT_LOGFILE, nullptr, logFile, "", 0, 0, 0, 0); };

  const auto firstStart = std::chrono::steady_clock::now();
  ASSERT_TRUE(upload());
  ASSERT_EQ(LogUploads(standIn_, 1).size(), 1u);
  EXPECT_FALSE(upload()) << "the first still waits for the service";
  EXPECT_EQ(CountOccurrences(ReadWholeFile(folder_.File("agent.log")),
                             " UserLogfileReport skipped: the last upload still runs "),
            1u);
  bool next = false;
  for (int i = 0; i < 50 && !next; ++i) {
    std::this_thread::sleep_for(100ms);
    next = upload();
  }
  EXPECT_TRUE(next);
  EXPECT_GE(std::chrono::steady_clock::now() - firstStart, 1s) << "not before the first was answered";
  EXPECT_EQ(LogUploads(standIn_, 2).size(), 2u);
  EXPECT_EQ(Events(2), (std::vector<std::string>{"pause 60", "pause 60"})) << "the skipped one never ran";
}

TEST_F(WorkerTasks, WithWebTasksDisabledNothingIsSentOrPosted) {
  Login(-1);
  ASSERT_TRUE(WriteStrToFile("w", folder_.File("report.log"), "log line"));
  ASSERT_TRUE(standIn_.Configure("{\"numeric_ids\": {\"bob\": \"77\"}, \"host_lists\": {\"77\": [{\"IP\": "
                                 "\"10.0.0.7\", \"Port\": \"4100\"}]}}"));
  const struct {
    uint8_t type;
    std::string text1, text2;
  } cases[] = {{WTASK_REQUEST_USER_HOST_LIST, "", ""},
               {WTASK_REQUEST_USER_NUMERIC_ID, "bob", ""},
               {WTASK_REPORT_LOGFILE, folder_.File("report.log"), ""},
               {WTASK_REPORT_TO_PORTAL, "StartLiveMonitoringRequest", "x"},
               {WTASK_NOTIFICATION_ADMIN_INTERRUPT_KILL_TARGET, "target", ""},
               {WTASK_REPORT_TO_PORTAL_SPLIT, "ValidateCallRequestXmlParams", "x"},
               {WTASK_BARGE_IN_EVENT_INFO_PUSH, "event", ""}};
  size_t pauses = 0;
  for (const auto& c : cases) {
    auto bob = std::make_unique<UserContactInfos>();
    bob->UserName = "bob";
    bob->UserNumericID = 77;
    ASSERT_TRUE(agent_.StartWorkerTask(c.type, std::move(bob), c.text1, c.text2, kOwnId, 55, 1001, 0));
  }
  for (bool critical : {false, true})
    ASSERT_TRUE(agent_.StartReportTask(critical, "status=x", "UserSessionInfosReport", kOwnId, 55, 1001, 0));
  for (const std::string& event : Events(9)) {
    EXPECT_EQ(event.rfind("pause ", 0), 0u) << event;
    ++pauses;
  }
  EXPECT_EQ(pauses, 9u) << "every task takes its pause";
  EXPECT_EQ(NewRecords(), std::vector<std::string>());
}

TEST_F(WorkerTasks, ASessionStatusReportCarriesItsQueryAndTheCaptureStatus) {
  Login(0);
  ASSERT_EQ(agent_.ReportSessionStatus(false, "accepted", 1001, "bob", 55, 0), 0);
  Events(2);  // the pause before and after the request, and 178
  std::vector<std::string> records = NewRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(Contains(records[0], "\"data\": \"status=accepted&sessionid=1001&local_user_id=alice&remote_user_id="
                                   "bob&capture_status=blank\""))
      << records[0];

  // A record command of the own user routed through a recorder that is
  // connected: the session is recorded.
  agent_.SetCurrentRecordCommand(standIn_.Sign(
      "{\"RequestName\": \"StartRecordRequest\", \"UserName\": \"alice\", \"TrafficFogKey\": \"fog\","
      " \"SessionID\": \"1\", \"ServerNumID\": \"9\", \"HostType\": \"34\", \"IP\": \"10.0.0.9\", \"Port\": \"5000\"}"));
  EXPECT_TRUE(EndsWith(agent_.SessionStatusQuery("accepted", 1001, "bob"), "&capture_status=blank"))
      << "no recorder yet";
  auto* recorder = new CloudUser(9);
  recorder->exchange.certificate.UserTypeText = "34";
  recorder->endpoints.emplace_back("34", 9, "", "10.0.0.9", 5000, "", "", 0);
  agent_.CloudUsers()[9] = recorder;
  ASSERT_EQ(agent_.ReportSessionStatus(true, "ended", 1002, "bob", 55, 0), 0);
  Events(2);
  records = NewRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(Contains(records[0], "\"data\": \"status=ended&sessionid=1002&local_user_id=alice&remote_user_id="
                                   "bob&capture_status=recorded\""))
      << records[0];

  std::vector<int> started;
  agent_.SetWorkerTaskObserver([&started](const WorkerTaskContext& task) { started.push_back(task.type); });
  EXPECT_EQ(agent_.ReportSessionStatus(false, "accepted", 1003, "b", 55, 0), -1);
  EXPECT_EQ(started, std::vector<int>()) << "a one-character name sends nothing";
}

TEST_F(WorkerTasks, AllSessionsAreReportedOneByOne) {
  Login(0);
  for (uint32_t id : {77u, 78u}) {
    auto* contact = new NetworkContact();
    contact->contactInfos.UserName = id == 77 ? "bob" : "carol";
    contact->contactInfos.UserNumericID = id;
    agent_.Contacts()[id] = contact;
  }
  auto* bob = static_cast<NetworkContact*>(agent_.Contacts()[77]);
  bob->sessions[2001] = new NetworkSession(2001);
  bob->sessions[2002] = new NetworkSession(2002);
  static_cast<NetworkContact*>(agent_.Contacts()[78])->sessions[2003] = new NetworkSession(2003);
  EXPECT_EQ(agent_.ReportAllSessionsStatus("userkill"), 0);
  Events(1 + 3 * 3);  // the pause after starting them, and per report two pauses and 178
  std::vector<std::string> data;
  for (const std::string& record : NewRecords()) {
    const size_t at = record.find("\"data\": \"");
    data.push_back(record.substr(at + 9, record.find('"', at + 9) - at - 9));
  }
  std::sort(data.begin(), data.end());
  EXPECT_EQ(data, (std::vector<std::string>{
                      "status=userkill&sessionid=2001&local_user_id=alice&remote_user_id=bob&capture_status=blank",
                      "status=userkill&sessionid=2002&local_user_id=alice&remote_user_id=bob&capture_status=blank",
                      "status=userkill&sessionid=2003&local_user_id=alice&remote_user_id=carol&capture_status=blank"}));
}

// Lets the service's held requests go, at the latest when it leaves scope:
// declared after the agent, it goes first, and the agent's workers that wait
// for the service can end.
class HeldRequestsLetGo {
 public:
  explicit HeldRequestsLetGo(const WebServiceStandIn& service) : service_(service) {}
  ~HeldRequestsLetGo() { Now(); }
  HeldRequestsLetGo(const HeldRequestsLetGo&) = delete;
  HeldRequestsLetGo& operator=(const HeldRequestsLetGo&) = delete;
  bool Now() const { return service_.Configure("{\"delay\": {}}"); }

 private:
  const WebServiceStandIn& service_;
};

// The service holds its lookup answers: a burst of lookups for fresh names,
// as a flood of datagrams would start, occupies only the lookup workers and
// the lookups' part of the queue.
//
// The lookups are held until the test lets them go, so the registration and
// the report can only have come through beside them, however slowly a loaded
// machine runs the burst. A pool that let lookups take every worker would
// hold them back until the wait's end.
TEST(WorkerTaskBurst, StaysWithinThePoolAndLeavesRoomForRegistrationsAndReports) {
  constexpr int kBurst = 10000;
  constexpr int kHeldUntilLetGoSeconds = 3600;
  // Only a faulty pool uses it up.
  constexpr auto kPatience = 60s;
  ScratchFolder folder;
  WebServiceStandIn standIn(folder.Path());
  ASSERT_TRUE(standIn.Started()) << standIn.Failure();
  AgentTestInbox application;
  auto agent = std::make_unique<ClientCoreAgent>(&AgentTestInbox::Collect, &application, folder.File("agent.log"));
  agent->Initialize("agent under test", 0);
  agent->SetPause([](std::chrono::milliseconds) {});
  agent->AddWebServiceHost("22", 1, "MAC", standIn.Host(), 80, standIn.PublicKeyText(), "",
                           WebServiceStandIn::kServicePath);
  std::string numericId, userType, errorText;
  ASSERT_EQ(agent->RegisterAgentCertificate(LoginContext(), "alice", "front--sid--tok", numericId, userType,
                                            errorText),
            ClientCoreAgent::kRegistered)
      << errorText;
  ASSERT_EQ(application.WaitFor(1).size(), 1u);
  ASSERT_TRUE(standIn.Configure("{\"delay\": {\"UserNumericIDRequest\": " + std::to_string(kHeldUntilLetGoSeconds) +
                                "}}"));
  const HeldRequestsLetGo letGo(standIn);

  const size_t threadsBefore = CountThreads();
  int dropped = 0;
  for (int i = 0; i < kBurst; ++i)
    if (!agent->StartWorkerTask(WTASK_REQUEST_USER_NUMERIC_ID, nullptr, "fresh" + std::to_string(i), "", 0, 0, 0, 0))
      ++dropped;
  size_t mostThreads = CountThreads();
  EXPECT_GE(dropped, kBurst - static_cast<int>(WorkerPool::kLookupQueueCapacity + WorkerPool::kLookupWorkerLimit));

  const size_t recordsBefore = standIn.Records().size();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(agent->StartWorkerTask(WTASK_HOST_REGISTRATION, nullptr, "", "", 1234, 0, 0, 0));
  ASSERT_EQ(agent->ReportSessionStatus(false, "accepted", 1001, "bob", 1234, 0), 0);
  std::vector<std::string> requests;
  while (std::chrono::steady_clock::now() - started < kPatience) {
    requests.clear();
    for (const std::string& record : standIn.Records())
      for (const char* name : {"UserHostInfosRegistration", "UserSessionInfosReport"})
        if (Contains(record, std::string("\"request\": \"") + name)) requests.push_back(name);
    mostThreads = std::max(mostThreads, CountThreads());
    if (requests.size() >= 3) break;  // the login's registration, this one and the report
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(requests.size(), 3u) << "the registration and the report reach the service while the lookups are held";
  EXPECT_LE(mostThreads, threadsBefore + WorkerPool::kWorkerCount);
  size_t heldLookups = 0;
  for (const std::string& record : standIn.Records())
    if (Contains(record, "\"request\": \"UserNumericIDRequest\"")) ++heldLookups;
  EXPECT_LE(heldLookups, WorkerPool::kLookupWorkerLimit) << "only the lookup workers wait for the service";
  EXPECT_GT(standIn.Records().size(), recordsBefore);

  ASSERT_TRUE(letGo.Now());
  agent.reset();  // the queued lookups are freed unrun (the leak check sees them)
  const std::string log = ReadWholeFile(folder.File("agent.log"));
  EXPECT_EQ(CountOccurrences(log, "WorkerTask type 7 dropped"), static_cast<size_t>(dropped))
      << "each drop is logged once";
  EXPECT_LE(CountThreads(), threadsBefore) << "the workers are joined";
}

}  // namespace
