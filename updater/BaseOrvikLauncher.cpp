#include "updater/BaseOrvikLauncher.h"

#include <chrono>
#include <thread>

#include "common/base/DetachedProcess.h"
#include "common/base/FileHelpers.h"
#include "common/base/Log.h"
#include "common/base/ProcessList.h"
#include "common/base/RecursiveMutex.h"
#include "common/base/Settings.h"
#include "common/web/BrowserBridge.h"
#include "common/web/HttpClient.h"
#include "updater/UpdaterPaths.h"

namespace {

constexpr uint16_t kBridgeBasePort = 62115;
constexpr const char* kBridgeWorkerCount = "16";
constexpr std::chrono::milliseconds kBridgeStopPoll{10};
// Requests that came after the stop began are refused at once; this bounds
// the wait for one that a slow caller keeps open.
constexpr std::chrono::seconds kAnswerWait{3};
constexpr const char* kServerFilesPath = "/include/quarnel/core/applets/";
constexpr const char* kDistributionRequest = "signed.host.php?os=macosx";
constexpr const char* kRequestMutexLabel = "Get LauncherRequestMutex";
constexpr const char* kVersionFileName = "macosx.version";

// A downloaded file's text as the log copies it: its beginning only.
std::string CappedForLog(const std::string& text) {
  if (text.size() <= BaseOrvikLauncher::kMaxLoggedFileChars) return text;
  return text.substr(0, BaseOrvikLauncher::kMaxLoggedFileChars) + " [...]";
}

}  // namespace

BaseOrvikLauncher::BaseOrvikLauncher()
    : logPath_(GetUpdaterLogPath()), dataFolder_(GetSharedDataFolder()), clientName_(GetClientName()) {
  CreateRecursiveMutex(&requestMutex_, "Create LauncherRequestMutex");
}

BaseOrvikLauncher::~BaseOrvikLauncher() { DestroyMutex(&requestMutex_); }

bool BaseOrvikLauncher::StartBridge() {
  CBrowserBridge* bridge = CBrowserBridge::GetInstance();
  if (bridge == nullptr) return false;
  LogToFile("w", logPath_, "Initializing qiv-updater...\n");
  return bridge->CreateBrowserBridge(logPath_.c_str(), &BaseOrvikLauncher::OnBridgeRequest, this, kBridgeBasePort,
                                     kBridgeWorkerCount, settings::UpdaterAllowedOrigins());
}

// A stopping server no longer sends answers: the request under way finishes
// first.
void BaseOrvikLauncher::StopBridge() {
  {
    const MutexGuard guard(&requestMutex_, kRequestMutexLabel);
    stopping_ = true;
  }
  CBrowserBridge* bridge = CBrowserBridge::GetInstance();
  if (bridge == nullptr) return;
  // The request under way has left the launcher; its answer is still to be
  // written, and a stopping server writes none.
  const auto answerDeadline = std::chrono::steady_clock::now() + kAnswerWait;
  while (bridge->RequestsInProgress() > 0 && std::chrono::steady_clock::now() < answerDeadline)
    std::this_thread::sleep_for(kBridgeStopPoll);
  bridge->Stop();
  while (!bridge->HasStopped()) std::this_thread::sleep_for(kBridgeStopPoll);
}

int BaseOrvikLauncher::OnBridgeRequest(void* owner, const std::string& path, const std::string& message) {
  return static_cast<BaseOrvikLauncher*>(owner)->ProcessBridgeMessage(path, message);
}

int BaseOrvikLauncher::ProcessBridgeMessage(const std::string& path, const std::string& message) {
  // The heartbeat probes this path every few seconds: no log entry for it.
  if (path == "/bridgetest/") return 0;
  int result = 0;
  try {
    LogToFile("a+", logPath_, "START: ProcessBridgeMessage %s", (path + " :::: " + message).c_str());
    if (path == "/base/") {
      const MutexGuard guard(&requestMutex_, kRequestMutexLabel);
      if (!guard.Held() || stopping_ || !StartOrvikClient(message)) {
        LogToFile("a+", logPath_, "ERROR: In CBrowserBridge::ProcessMessage(), StartOrvikClient failed.\n");
        result = -1;
      }
    } else if (path == "/versionvalidate/") {
      UpdateServer server;
      if (!ParseLauncherRequest(message, server)) {
        result = -1;
      } else {
        const MutexGuard guard(&requestMutex_, kRequestMutexLabel);
        result = !guard.Held() || stopping_ || CheckServerVersion(server) ? -1 : 0;
      }
    }
  } catch (...) {
    LogToFile("a+", logPath_, "ERROR: CBrowserBridge::ProcessMessage() caught an exeption.\n");
    result = -1;
  }
  LogToFile("a+", logPath_, "FINISH: ProcessBridgeMessage ");
  return result;
}

bool BaseOrvikLauncher::StartOrvikClient(const std::string& message) {
  UpdateServer server;
  if (!ParseLauncherRequest(message, server)) return false;
  server_ = server;
  if (!CheckVersionAndRunByServer()) {
    LogToFile("a+", logPath_, " --! Error :: CheckVersionAndRun() ");
    return false;
  }
  return true;
}

bool BaseOrvikLauncher::CheckVersionAndRunByServer() {
  LogToFile("a+", logPath_, "CheckVersionAndRunByServer [STEP 1]");
  OpenSplashScreen();
  // The check refreshes "dist.xml" and logs both versions; a newer server
  // version does not hold the installed client back.
  CheckServerVersion(server_);
  const std::string executable = GetClientFolder() + "/" + clientName_;
  const bool exists = FileExists(executable);
  if (!exists) {
    LogToFile("a+", logPath_, "INFO: The application main path [%s] does NOT exist. So, create it.\n",
              executable.c_str());
    // Nothing is installed here: the check only runs once more for the log.
    CheckServerVersion(server_);
  }
  LogToFile("a+", logPath_, "CheckVersionAndRunByServer [STEP 2]");
  LogToFile("a+", logPath_, "CheckVersionAndRunByServer [STEP 3]");
  bool result = false;
  if (exists) {
    LogToFile("a+", logPath_, "CheckVersionAndRunByServer [STEP 3.1]");
    result = RunClientUnlessRunning(executable);
    LogToFile("a+", logPath_, "CheckVersionAndRunByServer [STEP 3.2]");
  } else {
    LogToFile("a+", logPath_, "ERROR: orvik client %s does NOT exist.\n", executable.c_str());
  }
  CloseSplashScreen();
  LogToFile("a+", logPath_, "CheckVersionAndRunByServer [STEP 4]");
  return result;
}

bool BaseOrvikLauncher::RunClientUnlessRunning(const std::string& executable) {
  // By name only: a process of that name counts wherever it was started from.
  // The success line is kept for a start that happened: the log tells which.
  if (const pid_t running = FindRunningProcess(clientName_)) {
    LogToFile("a+", logPath_, "INFO: orvik client already runs (process %d); nothing was started.\n",
              static_cast<int>(running));
    return true;
  }
  LogToFile("a+", logPath_, "CheckVersionAndRunByServer [STEP 3.1.1]");
  // Never "embed": the client starts with its own windows.
  const bool started = StartDetachedProcess(executable, clientName_, "") >= 0;
  if (!started) {
    LogToFile("a+", logPath_, "ERROR: Run orvik client failed.\n");
  } else {
    LogToFile("a+", logPath_, "CheckVersionAndRunByServer [STEP 3.1.1.a]");
    std::this_thread::sleep_for(std::chrono::milliseconds(kClientStartWaitMs));
    LogToFile("a+", logPath_, "INFO: Run orvik client successfully.\n");
  }
  LogToFile("a+", logPath_, "CheckVersionAndRunByServer [STEP 3.1.2]");
  return started;
}

bool BaseOrvikLauncher::CheckServerVersion(const UpdateServer& server) {
  const std::string base = server.scheme + "://" + server.host + kServerFilesPath;
  const std::string distributionPath = dataFolder_ + "/dist.xml";
  if (DownloadServerFile(base + kDistributionRequest, distributionPath))
    LogToFile("a+", logPath_, "\n Dist Info : \n %s \n", CappedForLog(ReadFileToString(distributionPath)).c_str());

  const std::string downloadedPath = dataFolder_ + "/tmp." + kVersionFileName;
  if (!DownloadServerFile(base + kVersionFileName, downloadedPath)) return false;
  const std::string localVersion = ReadFileToString(dataFolder_ + "/" + kVersionFileName);
  const std::string serverVersion = ReadFileToString(downloadedPath);
  LogToFile("a+", logPath_, "\nlocalVersion : %s \nserverVersion : %s \n", CappedForLog(localVersion).c_str(),
            CappedForLog(serverVersion).c_str());
  RemoveFile(downloadedPath);
  // Any difference counts (no ordering of versions), a missing installed file too.
  return !serverVersion.empty() && serverVersion != localVersion;
}

// The data folder is shared by all users of the machine: a download lands
// owner-only under a temporary name and replaces the file only when complete,
// and a body that is empty or too large leaves no new file.
bool BaseOrvikLauncher::DownloadServerFile(const std::string& address, const std::string& destination) {
  if (!DownloadStraightToFile(address, destination, kMaxServerFileBytes)) return false;
  if (GetFileSize(destination.c_str()) > 0) return true;
  RemoveFile(destination);
  return false;
}
