#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <set>
#include <thread>

#include "agent/IncomingMessageList.h"
#include "agent/WorkerPool.h"
#include "agent/WorkerTask.h"
#include "client/engine/DataFolder.h"
#include "common/base/FileHelpers.h"
#include "common/base/Log.h"
#include "common/web/BrowserBridge.h"
#include "media/audio/AudioInOutStreamManager.h"
#include "testsupport/client/engine/CallTestSupport.h"
#include "testsupport/client/engine/TestController.h"
#include "testsupport/common/web/LoopbackBridgeClient.h"

namespace {

constexpr const char* kLayout = "/AppData/Local/Dalvenor/Vistrel";

// Sets or unsets an environment variable for one scope.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  ~ScopedEnvironment() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

enum class Marker { kReadable, kAbsent, kUnreadable };

constexpr const char* kFailedSendReport = "Network Error : UDPsend \n send failed:";

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(GetDataFolder, SharedFolderOnlyWhenItsMarkerCanBeRead) {
  ScratchFolder scratch;
  const std::string shared = scratch.Path() + "/shared";
  const std::string user = scratch.Path() + "/user";
  const std::string home = scratch.Path() + "/home";
  const struct {
    Marker marker;
    std::optional<std::string> userRoot;
    std::optional<std::string> homeRoot;
    std::string expected;
  } rows[] = {
      {Marker::kReadable, user, home, shared + kLayout},
      {Marker::kAbsent, user, home, user + kLayout},
      {Marker::kUnreadable, user, home, user + kLayout},
      {Marker::kAbsent, std::nullopt, home, home + kLayout},
      {Marker::kAbsent, std::nullopt, std::nullopt, kLayout},
  };
  for (const auto& row : rows) {
    if (row.marker == Marker::kUnreadable && geteuid() == 0) continue;  // root reads mode 000 files
    std::filesystem::remove_all(shared);
    std::filesystem::create_directories(shared + kLayout);
    std::filesystem::create_directories(user + kLayout);
    const std::string marker = shared + kLayout + "/macosx.version";
    if (row.marker != Marker::kAbsent) std::ofstream(marker) << "10.15";
    if (row.marker == Marker::kUnreadable) chmod(marker.c_str(), 0);
    ScopedEnvironment sharedRoot("VISTREL_SHARED_ROOT", shared);
    ScopedEnvironment userRoot("VISTREL_USER_ROOT", row.userRoot);
    ScopedEnvironment homeRoot("HOME", row.homeRoot);
    EXPECT_EQ(GetDataFolder(), row.expected) << row.expected;
    EXPECT_EQ(ResolveDataFile("download_prompt.wav"), row.expected + "/download_prompt.wav");
  }
}

// A controller whose log can be rotated and uploaded by the test.
class LogKeeping : public OrvikCommon {
 public:
  using OrvikCommon::CheckLogFlood;
  using OrvikCommon::CheckLogRotation;
  using OrvikCommon::SendLogFileReport;
  bool registered = false;

 protected:
  bool IsAgentRegistered() override { return registered; }
};

class LogFiles : public ::testing::Test {
 protected:
  LogFiles() {
    controller_.Agent()->SetWorkerTaskObserver([this](const WorkerTaskContext& task) {
      if (task.type == WTASK_REPORT_LOGFILE) uploads_.push_back(task.text1);
    });
  }

  std::string LogFile(int index) const { return controller_.DataFolder() + "vistrel." + std::to_string(index) + ".log"; }
  // Fills the current main log up to `bytes` in all.
  void GrowMainLogTo(int64_t bytes) {
    const std::string path = controller_.MainLogPath();
    std::error_code error;
    const auto size = static_cast<int64_t>(std::filesystem::file_size(path, error));
    if (!error && size < bytes) std::ofstream(path, std::ios::app) << std::string(bytes - size, 'x');
  }
  std::string HeadLines(const std::string& path) const {
    return path + " . \nworking_path = " + std::filesystem::current_path().string() + " . \n";
  }
  // The log without its time stamps.
  static std::string Unstamped(const std::string& text) {
    std::string result;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      result += text.substr(start + 21, end - start - 20);
    return result;
  }

  Prepared<LogKeeping> controller_;
  std::vector<std::string> uploads_;
};

TEST_F(LogFiles, StartsWithTheFirstLogHoldingItsTwoLines) {
  EXPECT_EQ(controller_.MainLogPath(), LogFile(0));
  EXPECT_EQ(Unstamped(ReadWholeFile(LogFile(0))), HeadLines(LogFile(0)));
  struct stat status {};
  ASSERT_EQ(stat(LogFile(0).c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(LogFiles, RotatesOnlyPastTheLimitAndEveryWriterFollows) {
  GrowMainLogTo(131072);
  controller_.CheckLogRotation();
  EXPECT_EQ(controller_.MainLogPath(), LogFile(0));
  EXPECT_FALSE(std::filesystem::exists(LogFile(1)));

  GrowMainLogTo(131073);
  controller_.CheckLogRotation();
  ASSERT_EQ(controller_.MainLogPath(), LogFile(1));
  EXPECT_EQ(Unstamped(ReadWholeFile(LogFile(1))), HeadLines(LogFile(1)));
  LogToFile("a+", controller_.Agent()->LogPath(), "agent line");
  LogToFile("a+", controller_.Audio()->LogPath(), "audio line");
  EXPECT_EQ(Unstamped(ReadWholeFile(LogFile(1))), HeadLines(LogFile(1)) + "agent line\naudio line\n");
  EXPECT_EQ(std::filesystem::file_size(LogFile(0)), 131073u);
}

// The process's bridge, started for the controller as the client's start
// does, but on a free port and with no heartbeat within a test's time;
// stopped at the end, before its owner goes. It starts once in a process, as
// the client's does: a test that uses it runs in a process of its own (as
// ctest runs every test).
class ControllerBridge {
 public:
  explicit ControllerBridge(OrvikCommon& controller) : bridge_(*CBrowserBridge::GetInstance()) {
    const uint16_t base = FreeBase();
    started_ = base != 0 && bridge_.CreateBrowserBridge(controller.MainLogPath().c_str(), &OrvikCommon::OnBridgeRequest,
                                                         &controller, base, "2", {"http://localhost:8080"},
                                                         {600000, 600000});
  }
  ~ControllerBridge() { bridge_.Stop(); }
  bool Listens() const {
    return started_ && Eventually([this] { return bridge_.IsRunning(); });
  }
  // A page's private-network preflight, which the bridge logs.
  void SendPreflight(const std::string& path) const {
    const std::string host = "127.0.0.1:" + std::to_string(bridge_.Port());
    RawExchange(bridge_.Port(), "OPTIONS " + path + " HTTP/1.1\r\nHost: " + host +
                                    "\r\nOrigin: http://localhost:8080\r\n"
                                    "Access-Control-Request-Private-Network: true\r\n\r\n");
  }

 private:
  CBrowserBridge& bridge_;
  bool started_ = false;
};

// Holds every pause of the agent, a worker task's first step, until the
// scope ends: the tasks that reached a worker keep it.
class HeldAgentPauses {
 public:
  explicit HeldAgentPauses(ClientCoreAgent& agent) {
    agent.SetPause([released = release_.get_future().share()](std::chrono::milliseconds) { released.wait(); });
  }
  ~HeldAgentPauses() { release_.set_value(); }

 private:
  std::promise<void> release_;
};

// The agent's incoming list and worker pool and the bridge write their lines
// about outside input from threads of their own: after a rotation those lines
// go to the current file, not to the one that the rotation left (and that a
// later one empties).
TEST_F(LogFiles, TheIncomingListTheWorkerPoolAndTheBridgeFollowTheRotation) {
  const ControllerBridge bridge(controller_);
  ASSERT_TRUE(bridge.Listens()) << "no free port, or the process's bridge had started before";
  GrowMainLogTo(131073);
  controller_.CheckLogRotation();
  ASSERT_EQ(controller_.MainLogPath(), LogFile(1));

  ClientCoreAgent* agent = controller_.Agent();
  constexpr uint8_t kBridgeRequest = 3;
  for (size_t i = 0; i <= IncomingMessageList::kMaxBridgeRequests; ++i)
    agent->PostInternalMessage(113, 0, 0, "", "", "", 0, 0, kBridgeRequest);
  {
    const HeldAgentPauses held(*agent);
    for (size_t i = 0; i <= WorkerPool::kWorkerCount + WorkerPool::kQueueCapacity; ++i)
      agent->StartWorkerTask(WTASK_REPORT_SESSION_INFOS, nullptr, "UserSessionInfosReport", "", 0, 0, 0, 0);
  }
  bridge.SendPreflight("/rotated/");

  const std::string lines[] = {
      "incoming message list full: dropping new bridge requests",
      "WorkerTask type " + std::to_string(WTASK_REPORT_SESSION_INFOS) + " dropped: the worker queue is full",
      "rqMethod=OPTIONS uri=/rotated/",
  };
  for (const std::string& line : lines) {
    EXPECT_GE(Occurrences(ReadWholeFile(LogFile(1)), line), 1u) << line;
    EXPECT_EQ(Occurrences(ReadWholeFile(LogFile(0)), line), 0u) << line;
  }
}

TEST_F(LogFiles, AfterTheThirdFileTheFirstIsEmptiedAndReused) {
  for (int expected : {1, 2, 0, 1}) {
    GrowMainLogTo(200000);
    controller_.CheckLogRotation();
    ASSERT_EQ(controller_.MainLogPath(), LogFile(expected));
    EXPECT_EQ(Unstamped(ReadWholeFile(LogFile(expected))), HeadLines(LogFile(expected)));
  }
}

// The regular rotation waits for a check every 420 s while logged in without
// sessions; a log past twice its limit, as a flood of logged input grows it,
// is rotated at the next manager pass whatever the state.
TEST(LogRotationByTheManager, RegularlyWhenQuietAndAtOnceWhenFlooded) {
  constexpr int64_t kLimit = 131072;
  const struct {
    const char* what;
    bool loggedIn;
    bool inSession;
    time_t secondsSinceCheck;
    int64_t bytes;
    bool rotates;
  } rows[] = {
      {"quiet, 420 s on, past the limit", true, false, 420, kLimit + 1, true},
      {"quiet, 420 s on, at the limit", true, false, 420, kLimit, false},
      {"quiet, 419 s on", true, false, 419, kLimit + 1, false},
      {"in a session", true, true, 420, kLimit + 1, false},
      {"logged out", false, false, 420, kLimit + 1, false},
      {"in a session, twice the limit", true, true, 0, 2 * kLimit, false},
      {"in a session, flooded", true, true, 0, 2 * kLimit + 1, true},
      {"logged out, flooded", false, false, 0, 2 * kLimit + 1, true},
      {"quiet, 1 s on, flooded", true, false, 1, 2 * kLimit + 1, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Prepared<LogKeeping> controller;
    const std::string firstLog = controller.MainLogPath();
    controller.Session()->loggedIn = 1;
    controller.ClientManagerStep();  // the regular check starts counting here
    ASSERT_EQ(controller.MainLogPath(), firstLog);
    controller.Session()->loggedIn = row.loggedIn;
    if (row.inSession) AddTestSession(AddTestContact(*controller.Agent(), 3003, "carol"), 1001, 77, 3);
    std::ofstream(firstLog, std::ios::app)
        << std::string(static_cast<size_t>(row.bytes - GetFileSize(firstLog.c_str())), 'x');
    controller.TestClock().Set(Prepared<LogKeeping>::kStart + row.secondsSinceCheck);
    controller.ClientManagerStep();
    EXPECT_EQ(controller.MainLogPath() != firstLog, row.rotates) << controller.MainLogPath();
  }
}

// A ten-minute outage, on a clock the test moves: each of a call's 17 sends a
// second fails (a datagram too large for the socket fails as the network's
// absence does), and the log's size is checked at each pass as in a call, and
// by the stricter limit that rotates a log out of a call. The failures write
// no more than a report a second, so the three files still hold the lines
// from before the outage; the reports land in the current file, where the
// log had rotated to before the outage.
TEST_F(LogFiles, ATenMinuteOutageKeepsTheLinesFromBeforeIt) {
  int64_t nowMs = 0;
  ClientCoreAgent* agent = controller_.Agent();
  agent->Initialize("outage test", 0);  // the transports
  agent->SetSendFailureClock([&nowMs] { return nowMs; });
  GrowMainLogTo(131073);
  controller_.CheckLogRotation();
  ASSERT_EQ(controller_.MainLogPath(), LogFile(1));
  LogToFile("a+", controller_.MainLogPath(), "the call before the outage");

  const std::vector<uint8_t> tooLarge(65600, 0x55);
  uint32_t sequence = 1;
  uint32_t group = 1;
  auto reports = [this] {
    size_t count = 0;
    for (int index = 0; index < 3; ++index) count += Occurrences(ReadWholeFile(LogFile(index)), kFailedSendReport);
    return count;
  };
  size_t reportsBefore = 0;
  for (int second = 0; second < 600; ++second) {
    for (int send = 0; send < 17; ++send) {
      nowMs += 1000 / 17;
      ASSERT_EQ(agent->SendAppDatagramPack(CoreAgent::kSendToPeer, "127.0.0.1", 9, 217, 2, 3003, 77, sequence, group,
                                           tooLarge.data(), static_cast<uint32_t>(tooLarge.size()), false),
                -1);
      controller_.CheckLogFlood();
      controller_.CheckLogRotation();
    }
    nowMs = int64_t{second + 1} * 1000;
    const size_t reportsNow = reports();
    ASSERT_LE(reportsNow, reportsBefore + 1) << "second " << second;
    reportsBefore = reportsNow;
  }

  std::string kept;
  for (int index = 0; index < 3; ++index) kept += ReadWholeFile(LogFile(index));
  EXPECT_NE(kept.find("the call before the outage"), std::string::npos);
  EXPECT_GE(Occurrences(ReadWholeFile(controller_.MainLogPath()), kFailedSendReport), 5u);
  EXPECT_EQ(Occurrences(ReadWholeFile(LogFile(0)), kFailedSendReport), 0u);
}

TEST_F(LogFiles, AMissingLogNeitherRotatesNorUploads) {
  std::filesystem::remove(LogFile(0));
  controller_.CheckLogRotation();
  controller_.SendLogFileReport(0);
  EXPECT_EQ(controller_.MainLogPath(), LogFile(0));
  EXPECT_TRUE(uploads_.empty());
}

TEST_F(LogFiles, UploadsTheMainLogUnlessItIsEmpty) {
  std::ofstream(LogFile(0), std::ios::trunc).close();
  controller_.SendLogFileReport(0);
  EXPECT_TRUE(uploads_.empty());
  LogToFile("a+", controller_.MainLogPath(), "a line");
  controller_.SendLogFileReport(0);
  EXPECT_EQ(uploads_, std::vector<std::string>{LogFile(0)});
}

TEST_F(LogFiles, LogoffUploadsTheMainLogWithItsLogoffLine) {
  std::string uploadedText;
  controller_.Agent()->SetWorkerTaskObserver([&](const WorkerTaskContext& task) {
    if (task.type == WTASK_REPORT_LOGFILE) uploadedText = ReadWholeFile(task.text1);
  });
  controller_.registered = true;
  controller_.Logoff(0);
  EXPECT_NE(uploadedText.find(" --------------- LOGOFF ----------- "), std::string::npos) << uploadedText;
}

}  // namespace

namespace {

// Runs each writer in a loop on its own thread until the scope ends.
class WriterThreads {
 public:
  explicit WriterThreads(const std::vector<std::function<void()>>& writers) {
    for (const auto& write : writers)
      threads_.emplace_back([this, write] {
        while (!stop_) write();
      });
  }
  ~WriterThreads() {
    stop_ = true;
    for (auto& thread : threads_) thread.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// Bridge workers, agent threads and message-builder users log while the
// manager thread rotates: each writer reads the current path as its own copy,
// so the sanitizers see no freed text and every line lands in one of the
// three log files.
TEST_F(LogFiles, WritersOnOtherThreadsFollowRotationSafely) {
  OrvikCommon* controller = &controller_;
  ClientCoreAgent* agent = controller_.Agent();
  std::vector<std::function<void()>> writers = {
      [&] { LogToFile("a+", controller->MainLogPath(), "controller line"); },
      [&] { LogToFile("a+", agent->LogPath(), "agent line"); },
      [&] { agent->Builder().ReportWebServerError("builder line"); },
      [&] { OrvikCommon::OnBridgeRequest(controller, "/110/", "bridge line"); },
  };
  {
    WriterThreads threads(writers);
    for (int rotation = 0; rotation < 1000; ++rotation) {
      GrowMainLogTo(131073);
      controller_.CheckLogRotation();
    }
  }

  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(controller_.DataFolder()))
    files.insert(entry.path().filename().string());
  EXPECT_EQ(files, (std::set<std::string>{"vistrel.0.log", "vistrel.1.log", "vistrel.2.log"}));
  EXPECT_EQ(controller_.MainLogPath(), LogFile(1000 % 3));
}

}  // namespace
