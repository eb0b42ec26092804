#pragma once
// The working half of the updater: it owns the loopback bridge through which
// the web page asks for a bridge test ("/bridgetest/"), a comparison of the
// installed client version with the update server's ("/versionvalidate/") and
// the start of the client ("/base/"). Everything but StartBridge runs on the
// bridge's worker threads. The splash window belongs to the window side, which
// implements the two splash operations.

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "updater/LauncherRequest.h"

class BaseOrvikLauncher {
 public:
  // How long a "/base/" request waits after starting the client, so that the
  // page hears back only once the client is on its way.
  static constexpr int kClientStartWaitMs = 5000;
  // The largest server file kept, and the most of one that the log copies.
  static constexpr uint64_t kMaxServerFileBytes = 1 << 20;
  static constexpr size_t kMaxLoggedFileChars = 4096;

  BaseOrvikLauncher();
  virtual ~BaseOrvikLauncher();
  BaseOrvikLauncher(const BaseOrvikLauncher&) = delete;
  BaseOrvikLauncher& operator=(const BaseOrvikLauncher&) = delete;

  // Both only ask the window side; they return true.
  virtual bool OpenSplashScreen() = 0;
  virtual bool CloseSplashScreen() = 0;

  // Starts the log anew and the bridge on the first free port from 62115 on.
  // True when the bridge's threads started.
  bool StartBridge();
  // Stops the bridge once the request under way, if any, is answered; the
  // requests after it are refused. Blocks the calling thread meanwhile.
  void StopBridge();

  // The bridge's callback; `owner` is the launcher.
  static int OnBridgeRequest(void* owner, const std::string& path, const std::string& message);
  // 0 accepts the request (200 "OK"), -1 refuses it (418 "NO").
  int ProcessBridgeMessage(const std::string& path, const std::string& message);

  const std::string& LogPath() const { return logPath_; }

 private:
  bool StartOrvikClient(const std::string& message);
  bool CheckVersionAndRunByServer();
  // Starts the client unless one runs; true when a client runs afterwards.
  bool RunClientUnlessRunning(const std::string& executable);
  // True when the server's version text is not empty and differs from the
  // installed one. Refreshes "dist.xml" on the way.
  bool CheckServerVersion(const UpdateServer& server);
  bool DownloadServerFile(const std::string& address, const std::string& destination);

  std::string logPath_;
  std::string dataFolder_;
  UpdateServer server_;  // of the last accepted "/base/" request
  std::string clientName_;
  // Requests share the server above and the files they download, so they run
  // one at a time.
  pthread_mutex_t requestMutex_;
  bool stopping_ = false;  // guarded by requestMutex_
};
