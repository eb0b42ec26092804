#pragma once
// The loopback HTTP bridge through which the web page in the user's browser
// drives a program. It hands every request's path and message text to its
// owner's callback and answers "OK" or "NO" by the callback's result; it knows
// nothing of what the requests mean.
//
// Only pages of the allowed origins reach the callback: every request but a
// preflight (OPTIONS) must name one in its "Origin" header, and every request
// must name the bridge itself in its "Host" header (127.0.0.1 or localhost
// with the bridge's port). The bridge's own heartbeat carries no origin; it
// proves itself with a random token of this process instead. No file is ever
// served, and a request body above kMaxMessageBytes is refused.
//
// A request must arrive whole within kRequestTimeoutMs for its headers and as
// long again for its body, so a slow or idle connection holds a worker only
// for seconds. The heartbeat tells a busy bridge from a dead one: a probe that
// gets no answer counts as a failure only when the server finishes no other
// connection either.
//
// A bridge is shared by its owner and its two threads (server and heartbeat);
// it lives until all have let go. There is one per process (GetInstance);
// Create makes further ones for programs that need them.

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/base/LogPathHolder.h"
#include "common/base/StopSignal.h"

struct mg_connection;
struct mg_context;

// When the heartbeat probes the bridge: first after a delay, then after every
// interval (plus the time a probe takes). After a probe that got no answer, the
// heartbeat looks for up to the busy window, from the probe's start, for a
// connection that the server finished: a working server finishes one within
// two request time-outs (headers, then body) of taking it.
struct BridgeHeartbeatPeriods {
  int firstProbeDelayMs = 5000;
  int probeIntervalMs = 7000;
  int busyWindowMs = 7000;
};

class CBrowserBridge : public std::enable_shared_from_this<CBrowserBridge> {
 public:
  // (owner, request path, message text): 0 or more accepts the request, a
  // negative result refuses it. Runs on the server's worker threads, several
  // at a time.
  using RequestCallback = int (*)(void* owner, const std::string& path, const std::string& message);

  static constexpr int kPortAttempts = 10;
  static constexpr size_t kMaxMessageBytes = 1 << 20;
  // The page's requests come over loopback in milliseconds; a few seconds
  // leave room for a loaded machine.
  static constexpr int kRequestTimeoutMs = 3000;
  static constexpr const char* kHeartbeatHeader = "X-Bridge-Heartbeat";

  // The process's bridge, made on first use (safe from any thread).
  static CBrowserBridge* GetInstance();
  static std::shared_ptr<CBrowserBridge> Create();
  // This process's heartbeat token (32 hex digits).
  static const std::string& HeartbeatToken();

  ~CBrowserBridge();
  CBrowserBridge(const CBrowserBridge&) = delete;
  CBrowserBridge& operator=(const CBrowserBridge&) = delete;

  // Starts the server thread, which listens on the first free port of the
  // sequence base, base+1, base+3, base+6, ... base+45 on 127.0.0.1, and the
  // heartbeat thread. Returns before the server listens. A bridge starts once:
  // later calls return false. A thread that cannot start ends the process.
  bool CreateBrowserBridge(const char* logPath, RequestCallback callback, void* owner, uint16_t basePort,
                           const std::string& workerThreadCount, const std::vector<std::string>& allowedOrigins,
                           const BridgeHeartbeatPeriods& periods = BridgeHeartbeatPeriods());
  // Points the bridge's log lines at the log's new file (after a rotation).
  void SetLogPath(const std::string& path) { logPath_.Set(path); }
  // Ends the server and the heartbeat at once; no restart.
  void Stop();
  // True once no server runs: never created, or stopped and done with the
  // requests that were under way (whose answers the stop cut off).
  bool HasStopped() const { return !created_ || serverEnded_; }
  // Requests taken and not answered yet: a server that stops under one
  // writes no answer to it.
  int RequestsInProgress() const { return requestsInProgress_; }
  bool IsRunning() const;
  // The port in use once the server listens.
  uint16_t Port() const { return port_; }

 private:
  enum class ServerEvent { NewRequest, HttpError };

  CBrowserBridge() = default;

  static int OnBeginRequest(mg_connection* connection);
  static int OnHttpError(mg_connection* connection, int status, const char* message);
  static int OnNewConnection(const mg_connection* connection, void** connectionData);
  static void OnConnectionClose(const mg_connection* connection);
  static void* ThreadBrowserBridge(void* holder);
  static void* ThreadBridgeHeartBeatChecker(void* holder);

  bool StartWebServer();
  void StopWebServer();
  bool HandleRequest(ServerEvent event, mg_connection* connection);
  bool IsOwnHost(const char* host) const;
  bool IsAllowedCaller(mg_connection* connection) const;
  int ReceiveMessageFromBrowser(mg_connection* connection);
  void SendOKMessageToBrowser(mg_connection* connection, int status, const std::string& body);
  bool ReadBody(mg_connection* connection, std::string& body);
  bool HeartBeatTest(const std::string& host, const std::string& resourcePath);
  // After a failed probe that started at `probeStart`: true when the server
  // finishes another connection (than `closedBefore` counted) within the busy
  // window, so that it is busy rather than dead.
  bool WorksMeanwhile(uint64_t closedBefore, std::chrono::steady_clock::time_point probeStart) const;
  void RunHeartbeat();
  // Sleeps, or less when the bridge is stopped meanwhile; false then.
  bool SleepUnlessStopped(int milliseconds) const;
  void StartThread(const char* label, void* (*routine)(void*), const char* failureText);

  // Read by the server's workers and the heartbeat while the owner rotates it.
  LogPathHolder logPath_;
  std::atomic<uint16_t> port_{0};
  std::string workerThreadCount_;
  std::atomic<bool> running_{false};
  StopSignal stop_;
  std::atomic<bool> created_{false};
  std::atomic<bool> serverEnded_{false};
  RequestCallback callback_ = nullptr;
  void* owner_ = nullptr;  // not owned
  std::vector<std::string> allowedOrigins_;
  BridgeHeartbeatPeriods periods_;
  std::atomic<mg_context*> server_{nullptr};
  std::atomic<uint64_t> closedConnections_{0};  // the heartbeat's own not counted
  std::atomic<int> requestsInProgress_{0};
};
