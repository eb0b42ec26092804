#include "common/web/BrowserBridge.h"

#include <civetweb.h>
#include <strings.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>

#include "common/base/DetachedThread.h"
#include "common/base/Log.h"
#include "common/base/ProcessExit.h"
#include "common/base/TextHelpers.h"
#include "common/base/ThreadName.h"
#include "common/web/HttpClient.h"

namespace {

// How often the heartbeat looks whether a busy server finished a connection.
constexpr std::chrono::milliseconds kBusyLookPeriod{20};
constexpr int kStopWaitMs = 200;

const char* ReasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    default:
      return "";  // 418 goes without one
  }
}

std::string HeaderValue(mg_connection* connection, const char* name) {
  const char* value = mg_get_header(connection, name);
  return value != nullptr ? value : "";
}

std::string NewHeartbeatToken() {
  unsigned char bytes[16];
  size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t count = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (count <= 0) return {};  // no token: the heartbeat cannot prove itself
    filled += static_cast<size_t>(count);
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : bytes) {
    token += kDigits[byte >> 4];
    token += kDigits[byte & 15];
  }
  return token;
}

// Marks the connections that carried a heartbeat probe: they show nothing of
// whether the server works for anyone else.
char heartbeatConnectionMark;

// The detached threads each hold the bridge while they run.
std::shared_ptr<CBrowserBridge> TakeHolder(void* holder) {
  auto* held = static_cast<std::shared_ptr<CBrowserBridge>*>(holder);
  std::shared_ptr<CBrowserBridge> bridge = std::move(*held);
  delete held;
  return bridge;
}

}  // namespace

CBrowserBridge* CBrowserBridge::GetInstance() {
  static const std::shared_ptr<CBrowserBridge> instance = Create();
  return instance.get();
}

std::shared_ptr<CBrowserBridge> CBrowserBridge::Create() {
  static std::once_flag libraryReady;
  std::call_once(libraryReady, [] { mg_init_library(0); });
  return std::shared_ptr<CBrowserBridge>(new CBrowserBridge());
}

const std::string& CBrowserBridge::HeartbeatToken() {
  static const std::string token = NewHeartbeatToken();
  return token;
}

CBrowserBridge::~CBrowserBridge() { StopWebServer(); }

bool CBrowserBridge::CreateBrowserBridge(const char* logPath, RequestCallback callback, void* owner,
                                         uint16_t basePort, const std::string& workerThreadCount,
                                         const std::vector<std::string>& allowedOrigins,
                                         const BridgeHeartbeatPeriods& periods) {
  if (created_.exchange(true)) return false;
  logPath_.Set(logPath != nullptr ? logPath : "");
  callback_ = callback;
  owner_ = owner;
  port_ = basePort;
  workerThreadCount_ = workerThreadCount;
  allowedOrigins_ = allowedOrigins;
  periods_ = periods;
  HeartbeatToken();
  InitHttpClient();
  StartThread("Start.CBrowserBridge::ThreadBrowserBridge", ThreadBrowserBridge,
              "\n CBrowserBridge::CreateBrowserBridge() failed. Application will exit... \n");
  StartThread("Start.CBrowserBridge::ThreadBridgeHeartBeatChecker", ThreadBridgeHeartBeatChecker,
              "\n CBrowserBridge::ThreadBridgeHeartBeatChecker() failed. Application will exit... \n");
  return true;
}

void CBrowserBridge::StartThread(const char* label, void* (*routine)(void*), const char* failureText) {
  auto* holder = new std::shared_ptr<CBrowserBridge>(shared_from_this());
  pthread_t thread;
  if (StartDetachedThread(&thread, label, routine, holder)) return;
  delete holder;
  LogToFile("a+", logPath_, "%s", failureText);
  EndProcess(-1);
}

void CBrowserBridge::Stop() {
  stop_.Stop();
  running_ = false;
  usleep(kStopWaitMs * 1000);
}

bool CBrowserBridge::IsRunning() const { return running_ && server_.load() != nullptr; }

void* CBrowserBridge::ThreadBrowserBridge(void* holder) {
  NameThisThread("bridge");
  const std::shared_ptr<CBrowserBridge> bridge = TakeHolder(holder);
  const bool started = bridge->StartWebServer();
  bridge->running_ = started && !bridge->stop_.Stopped();
  if (started) bridge->stop_.Wait();
  bridge->StopWebServer();
  LogToFile("a+", bridge->logPath_, "Browser Bridge stopped.\n");
  bridge->serverEnded_ = true;
  if (!started) EndProcess(-1);
  return nullptr;
}

bool CBrowserBridge::StartWebServer() {
  mg_callbacks callbacks{};
  callbacks.begin_request = &CBrowserBridge::OnBeginRequest;
  callbacks.http_error = &CBrowserBridge::OnHttpError;
  callbacks.init_connection = &CBrowserBridge::OnNewConnection;
  callbacks.connection_close = &CBrowserBridge::OnConnectionClose;
  const std::string requestTimeout = std::to_string(kRequestTimeoutMs);
  unsigned port = port_;
  for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
    port += static_cast<unsigned>(attempt);
    if (port > 65535) break;
    port_ = static_cast<uint16_t>(port);
    const std::string listeningAddress = "127.0.0.1:" + std::to_string(port);
    // No document root: the handler answers every request and nothing else is served.
    const char* options[] = {"listening_ports", listeningAddress.c_str(), "num_threads", workerThreadCount_.c_str(),
                             "request_timeout_ms", requestTimeout.c_str(), nullptr};
    StopWebServer();
    mg_context* server = mg_start(&callbacks, this, options);
    if (server != nullptr) {
      server_ = server;
      LogToFile("a+", logPath_, "Bridge p=%u . \n", port);
      return true;
    }
  }
  LogToFile("a+", logPath_, "ERROR: Start Web Server failed.\n");
  return false;
}

void CBrowserBridge::StopWebServer() {
  if (mg_context* server = server_.exchange(nullptr)) mg_stop(server);
}

int CBrowserBridge::OnBeginRequest(mg_connection* connection) {
  auto* bridge = static_cast<CBrowserBridge*>(mg_get_user_data(mg_get_context(connection)));
  return bridge->HandleRequest(ServerEvent::NewRequest, connection) ? 200 : 0;
}

int CBrowserBridge::OnHttpError(mg_connection* connection, int /*status*/, const char* /*message*/) {
  auto* bridge = static_cast<CBrowserBridge*>(mg_get_user_data(mg_get_context(connection)));
  return bridge->HandleRequest(ServerEvent::HttpError, connection) ? 0 : 1;
}

int CBrowserBridge::OnNewConnection(const mg_connection* /*connection*/, void** connectionData) {
  *connectionData = nullptr;
  return 0;
}

void CBrowserBridge::OnConnectionClose(const mg_connection* connection) {
  if (mg_get_user_connection_data(connection) == &heartbeatConnectionMark) return;
  auto* bridge = static_cast<CBrowserBridge*>(mg_get_user_data(mg_get_context(connection)));
  ++bridge->closedConnections_;
}

bool CBrowserBridge::HandleRequest(ServerEvent event, mg_connection* connection) {
  ++requestsInProgress_;
  struct Answered {
    std::atomic<int>& count;
    ~Answered() { --count; }
  } answered{requestsInProgress_};
  if (event == ServerEvent::HttpError) {
    SendOKMessageToBrowser(connection, 400, "HTTP request error");
    return true;
  }
  if (!IsOwnHost(mg_get_header(connection, "Host")) || !IsAllowedCaller(connection)) {
    SendOKMessageToBrowser(connection, 418, "NO");
    return true;
  }
  const int result = ReceiveMessageFromBrowser(connection);
  SendOKMessageToBrowser(connection, result < 0 ? 418 : 200, result < 0 ? "NO" : "OK");
  return true;
}

// A page on another site may make the browser resolve its own host name to
// 127.0.0.1; the Host header still names that site.
bool CBrowserBridge::IsOwnHost(const char* host) const {
  if (host == nullptr) return false;
  const std::string portSuffix = ":" + std::to_string(Port());
  const std::string text(host);
  return text == "127.0.0.1" + portSuffix || strcasecmp(host, ("localhost" + portSuffix).c_str()) == 0;
}

bool CBrowserBridge::IsAllowedCaller(mg_connection* connection) const {
  if (std::string(mg_get_request_info(connection)->request_method) == "OPTIONS") return true;
  const char* origin = mg_get_header(connection, "Origin");
  if (origin != nullptr)
    return std::find(allowedOrigins_.begin(), allowedOrigins_.end(), origin) != allowedOrigins_.end();
  const std::string& token = HeartbeatToken();
  if (token.empty() || !TextsEqualInConstantTime(HeaderValue(connection, kHeartbeatHeader), token)) return false;
  mg_set_user_connection_data(connection, &heartbeatConnectionMark);
  return true;
}

int CBrowserBridge::ReceiveMessageFromBrowser(mg_connection* connection) {
  try {
    const mg_request_info* request = mg_get_request_info(connection);
    const std::string path = request->local_uri != nullptr ? request->local_uri : request->request_uri;
    const std::string query = request->query_string != nullptr ? request->query_string : "";
    const std::string method = request->request_method;
    std::string body;
    if (!ReadBody(connection, body)) return -1;
    if (method == "OPTIONS") {
      const std::string privateNetwork = HeaderValue(connection, "Access-Control-Request-Private-Network");
      if (privateNetwork == "true") {
        const std::string source =
            "src=" + std::string(request->remote_addr) + ":" + std::to_string(request->remote_port);
        LogToFile("a+", logPath_, "rqSourceInfos=%s rqHeadOrigin=%s rqHeadPna=%s rqMethod=%s uri=%s rqGet=%s rqPost=%s ",
                  source.c_str(), HeaderValue(connection, "Origin").c_str(), privateNetwork.c_str(), method.c_str(),
                  path.c_str(), query.c_str(), body.c_str());
      }
      return 1;
    }
    if (callback_ == nullptr || owner_ == nullptr) return -1;
    return callback_(owner_, path, body.empty() ? query : body);
  } catch (...) {
    LogToFile("a+", logPath_, "ERROR: CBrowserBridge::ReceiveMessageFromBrowser() caught an exeption.\n");
    return -1;
  }
}

// The whole body, within the request time-out and as long as it was declared.
bool CBrowserBridge::ReadBody(mg_connection* connection, std::string& body) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
  const long long declared = mg_get_request_info(connection)->content_length;
  char chunk[4096];
  int count;
  while ((count = mg_read(connection, chunk, sizeof chunk)) > 0) {
    if (body.size() + static_cast<size_t>(count) > kMaxMessageBytes) {
      LogToFile("a+", logPath_, "ERROR: CBrowserBridge::ReceiveMessageFromBrowser() request body too large.\n");
      return false;
    }
    body.append(chunk, static_cast<size_t>(count));
    if (std::chrono::steady_clock::now() > deadline) break;
  }
  if (declared >= 0 && body.size() < static_cast<unsigned long long>(declared)) {
    LogToFile("a+", logPath_,
              "ERROR: CBrowserBridge::ReceiveMessageFromBrowser() request body incomplete (%zu of %lld bytes).\n",
              body.size(), declared);
    return false;
  }
  return true;
}

void CBrowserBridge::SendOKMessageToBrowser(mg_connection* connection, int status, const std::string& body) {
  try {
    std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status) + "\r\n";
    answer +=
        "Access-Control-Allow-Origin: *\r\n"
        "Access-Control-Allow-Headers: Access-Control-Allow-Headers, Cache-Control, Pragma, Origin, Authorization, "
        "Content-Type, X-Requested-With\r\n"
        "Access-Control-Allow-Methods: GET, PUT, POST, OPTIONS\r\n"
        "Access-Control-Allow-Private-Network: true\r\n"
        "Access-Control-Max-Age: 3600\r\n"
        "Cache-Control: no-cache, must-revalidate\r\n"
        "Pragma: no-cache\r\n"
        "Expires: Sat, 26 Jul 1997 05:00:00 GMT\r\n"
        "Connection: close\r\n"
        "Content-type: text/plain; charset=utf-8\r\n";
    answer += "Content-length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    mg_write(connection, answer.data(), answer.size());
  } catch (...) {
    LogToFile("a+", logPath_, "ERROR: CBrowserBridge::SendOKMessageToBrowser() caught an exeption.\n");
  }
}

void* CBrowserBridge::ThreadBridgeHeartBeatChecker(void* holder) {
  NameThisThread("bridge-beat");
  TakeHolder(holder)->RunHeartbeat();
  return nullptr;
}

void CBrowserBridge::RunHeartbeat() {
  if (!SleepUnlessStopped(periods_.firstProbeDelayMs)) return;
  LogToFile("a+", logPath_, "STARTED :: Heart Beat Monitor [127.0.0.1:%u] \n", static_cast<unsigned>(Port()));
  int failures = 0;
  bool busy = false;
  for (;;) {
    const std::string host = "127.0.0.1:" + std::to_string(Port());
    const uint64_t closedBefore = closedConnections_;
    const auto probeStart = std::chrono::steady_clock::now();
    const bool answered = HeartBeatTest(host, "/bridgetest/");
    const bool busyNow = !answered && WorksMeanwhile(closedBefore, probeStart);
    // A bridge stopped by its owner is not probed any more.
    if (stop_.Stopped()) return;
    if (busyNow && !busy) LogToFile("a+", logPath_, ":: Heart Beat Checker: the bridge is busy, not dead.\n");
    busy = busyNow;
    failures = answered || busy ? 0 : failures + 1;
    if (failures >= 2) {
      LogToFile("a+", logPath_, ":: Heart Beat Checker EXIT.\n");
      EndProcess(-1);
    }
    if (!SleepUnlessStopped(periods_.probeIntervalMs)) return;
  }
}

bool CBrowserBridge::HeartBeatTest(const std::string& host, const std::string& resourcePath) {
  MemoryStruct response;
  response.limit = kHttpResponseLimit;
  std::string logText;
  const std::vector<std::string> headers = {std::string(kHeartbeatHeader) + ": " + HeartbeatToken()};
  const bool answered = Post(host, resourcePath, "heart", 5, response, logText, false, headers) == 0 && response.size > 0;
  if (!answered) {
    const std::string report = "\n ---- sysError = " + logText + " responseBuffer.size = " + std::to_string(response.size) +
                               " responseBuffer(raw) = " + (response.memory != nullptr ? response.memory : "");
    LogToFile("a+", logPath_, "ERROR: Heart BeatTest failed : %s \n", report.c_str());
  }
  std::free(response.memory);
  return answered;
}

bool CBrowserBridge::WorksMeanwhile(uint64_t closedBefore, std::chrono::steady_clock::time_point probeStart) const {
  const auto end = probeStart + std::chrono::milliseconds(periods_.busyWindowMs);
  while (closedConnections_ == closedBefore && std::chrono::steady_clock::now() < end) {
    if (stop_.WaitFor(kBusyLookPeriod)) break;
  }
  return closedConnections_ != closedBefore;
}

bool CBrowserBridge::SleepUnlessStopped(int milliseconds) const {
  return !stop_.WaitFor(std::chrono::milliseconds(milliseconds));
}
