#include "common/web/BrowserBridge.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "testsupport/TestSupport.h"
#include "testsupport/common/web/LoopbackBridgeClient.h"

namespace {

const std::vector<std::string> kOrigins = {"http://localhost:8080", "http://127.0.0.1:8080"};

bool WaitUntil(const std::function<bool()>& condition, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

// Records every request that reaches it; refuses the path "/refuse".
struct RecordingOwner {
  std::mutex lock;
  std::vector<std::pair<std::string, std::string>> calls;

  static int OnRequest(void* owner, const std::string& path, const std::string& message) {
    auto* self = static_cast<RecordingOwner*>(owner);
    std::lock_guard<std::mutex> guard(self->lock);
    self->calls.emplace_back(path, message);
    return path == "/refuse" ? -1 : 0;
  }
  std::vector<std::pair<std::string, std::string>> Calls() {
    std::lock_guard<std::mutex> guard(lock);
    return calls;
  }
};

size_t Collect(char* data, size_t size, size_t count, void* text) {
  static_cast<std::string*>(text)->append(data, size * count);
  return size * count;
}

// One request with libcurl; the whole answer as received, headers included.
std::string Exchange(const std::string& method, const std::string& url, const std::vector<std::string>& headers,
                     const std::string& body) {
  CURL* handle = curl_easy_init();
  std::string answer;
  curl_slist* lines = nullptr;
  for (const std::string& line : headers) lines = curl_slist_append(lines, line.c_str());
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, lines);
  curl_easy_setopt(handle, CURLOPT_HEADER, 1L);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, 10L);
  if (method == "POST") {
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  } else {
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  curl_easy_perform(handle);
  curl_slist_free_all(lines);
  curl_easy_cleanup(handle);
  return answer;
}

// What a slow client saw: the seconds until the bridge closed the connection
// (the limit when it did not) and the bytes it answered.
struct SlowExchange {
  double seconds = 0;
  std::string answer;
};

// Sends `start` at once, then one byte of `trickle` every 200 ms while the
// connection stays open, for at most `limitSeconds`.
SlowExchange SlowRequest(uint16_t port, const std::string& start, const std::string& trickle, double limitSeconds) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  SlowExchange result;
  const auto started = std::chrono::steady_clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      send(fd, start.data(), start.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(start.size())) {
    size_t sent = 0;
    while (elapsed() < limitSeconds) {
      pollfd waiting{fd, POLLIN, 0};
      if (poll(&waiting, 1, 200) > 0) {
        char chunk[1024];
        const ssize_t count = read(fd, chunk, sizeof chunk);
        if (count <= 0) break;
        result.answer.append(chunk, static_cast<size_t>(count));
      } else if (sent < trickle.size()) {
        send(fd, &trickle[sent++], 1, MSG_NOSIGNAL);
      }
    }
  }
  result.seconds = elapsed();
  close(fd);
  return result;
}

std::string ExpectedAnswer(const std::string& statusLine, const std::string& body) {
  return statusLine +
         "\r\n"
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
         "Content-type: text/plain; charset=utf-8\r\n"
         "Content-length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

const std::string kOkAnswer = ExpectedAnswer("HTTP/1.1 200 OK", "OK");
const std::string kNoAnswer = ExpectedAnswer("HTTP/1.1 418 ", "NO");

// One bridge for the requests of the whole suite (a stopping server takes a
// while to let go); its heartbeat stays quiet.
class BridgeRequests : public ::testing::Test {
 protected:
  struct Shared {
    ScratchFolder folder;
    RecordingOwner owner;
    std::shared_ptr<CBrowserBridge> bridge = CBrowserBridge::Create();
  };

  static void SetUpTestSuite() {
    shared = new Shared();
    const uint16_t base = FreeBase();
    ASSERT_NE(base, 0);
    shared->bridge->CreateBrowserBridge(shared->folder.File("bridge.log").c_str(), &RecordingOwner::OnRequest,
                                        &shared->owner, base, "4", kOrigins, {600000, 600000});
    ASSERT_TRUE(WaitUntil([] { return shared->bridge->IsRunning(); }, 5));
  }
  static void TearDownTestSuite() {
    shared->bridge->Stop();
    delete shared;
  }

  void SetUp() override {
    std::lock_guard<std::mutex> guard(shared->owner.lock);
    shared->owner.calls.clear();
  }

  static std::string Url(const std::string& target) {
    return "http://127.0.0.1:" + std::to_string(shared->bridge->Port()) + target;
  }
  static std::string Log() { return ReadWholeFile(shared->folder.File("bridge.log")); }

  static Shared* shared;
};

BridgeRequests::Shared* BridgeRequests::shared = nullptr;

TEST_F(BridgeRequests, AnswersAndHandsOverByOriginHostAndCallbackResult) {
  const std::string port = std::to_string(shared->bridge->Port());
  const std::string allowed = "Origin: http://localhost:8080";
  const std::string token = std::string(CBrowserBridge::kHeartbeatHeader) + ": " + CBrowserBridge::HeartbeatToken();
  const std::string wrongToken = std::string(CBrowserBridge::kHeartbeatHeader) + ": 0123456789abcdef0123456789abcdef";
  using Call = std::pair<std::string, std::string>;
  const struct Case {
    const char* label;
    std::string method;
    std::string target;
    std::vector<std::string> headers;
    std::string body;
    std::string answer;
    std::vector<Call> calls;
  } cases[] = {
      {"body wins over query", "POST", "/102?x=1", {allowed}, "abc", kOkAnswer, {{"/102", "abc"}}},
      {"query without body", "POST", "/102?x=1", {allowed}, "", kOkAnswer, {{"/102", "x=1"}}},
      {"neither body nor query", "GET", "/101/", {"Origin: http://127.0.0.1:8080"}, "", kOkAnswer, {{"/101/", ""}}},
      {"preflight", "OPTIONS", "/102", {}, "", kOkAnswer, {}},
      {"preflight of another origin", "OPTIONS", "/102", {"Origin: http://evil.example"}, "", kOkAnswer, {}},
      {"origin not allowed", "POST", "/102", {"Origin: http://evil.example"}, "abc", kNoAnswer, {}},
      {"origin differs by port", "POST", "/102", {"Origin: http://localhost:8081"}, "abc", kNoAnswer, {}},
      {"no origin", "POST", "/102", {}, "abc", kNoAnswer, {}},
      {"heartbeat token", "POST", "/bridgetest/", {token}, "heart", kOkAnswer, {{"/bridgetest/", "heart"}}},
      {"wrong token", "POST", "/bridgetest/", {wrongToken}, "heart", kNoAnswer, {}},
      {"foreign host", "POST", "/102", {allowed, "Host: evil.example:" + port}, "abc", kNoAnswer, {}},
      {"foreign host in preflight", "OPTIONS", "/102", {"Host: evil.example"}, "", kNoAnswer, {}},
      {"loopback without port", "POST", "/102", {allowed, "Host: 127.0.0.1"}, "abc", kNoAnswer, {}},
      {"localhost", "POST", "/102", {allowed, "Host: localhost:" + port}, "abc", kOkAnswer, {{"/102", "abc"}}},
      {"callback refuses", "POST", "/refuse", {allowed}, "abc", kNoAnswer, {{"/refuse", "abc"}}},
      {"body too large", "POST", "/102", {allowed}, std::string(CBrowserBridge::kMaxMessageBytes + 1, 'a'), kNoAnswer,
       {}},
  };
  for (const Case& c : cases) {
    SetUp();
    EXPECT_EQ(Exchange(c.method, Url(c.target), c.headers, c.body), c.answer) << c.label;
    EXPECT_EQ(shared->owner.Calls(), c.calls) << c.label;
  }
}

TEST_F(BridgeRequests, AnUnreadableRequestGets400) {
  const std::string answer = RawExchange(shared->bridge->Port(), "this is not HTTP\r\n\r\n");
  EXPECT_EQ(answer, ExpectedAnswer("HTTP/1.1 400 Bad Request", "HTTP request error"));
  EXPECT_NE(answer.find("\r\nContent-length: 18\r\n"), std::string::npos);
  EXPECT_TRUE(shared->owner.Calls().empty());
}

TEST_F(BridgeRequests, APrivateNetworkPreflightIsLogged) {
  Exchange("OPTIONS", Url("/119?q=2"),
           {"Origin: http://localhost:8080", "Access-Control-Request-Private-Network: true"}, "");
  const std::string log = Log();
  EXPECT_NE(log.find("rqSourceInfos=src=127.0.0.1:"), std::string::npos) << log;
  EXPECT_NE(log.find(" rqHeadOrigin=http://localhost:8080 rqHeadPna=true rqMethod=OPTIONS uri=/119 rqGet=q=2 rqPost= "),
            std::string::npos)
      << log;
}

// The audit's slow requests: headers trickled a byte at a time, and a body
// declared at 100,000 bytes of which 10 come. Each holds a worker only for the
// request time-out, and an incomplete body never reaches the owner.
TEST_F(BridgeRequests, SlowAndIncompleteRequestsAreCutAfterTheRequestTimeOut) {
  const uint16_t port = shared->bridge->Port();
  const std::string head = "POST /102 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                           "\r\nOrigin: http://localhost:8080\r\n";
  const double timeOut = CBrowserBridge::kRequestTimeoutMs / 1000.0;
  SlowExchange trickled, incomplete;
  std::thread trickling([&] { trickled = SlowRequest(port, head, "X-Slow: " + std::string(100, 'a'), 30); });
  incomplete = SlowRequest(port, head + "Content-Length: 100000\r\n\r\n0123456789", "", 30);
  trickling.join();
  EXPECT_LT(trickled.seconds, timeOut + 1.5);
  EXPECT_LT(incomplete.seconds, 2 * timeOut + 1.5);
  EXPECT_EQ(incomplete.answer, kNoAnswer);
  EXPECT_TRUE(shared->owner.Calls().empty());
  EXPECT_NE(Log().find("request body incomplete (10 of 100000 bytes)"), std::string::npos) << Log();
}

// Runs `body` in a child process and returns its exit status (-1 when it did
// not end by itself within 20 s).
int ExitStatusOf(const std::function<void()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    alarm(20);
    body();
    _exit(0);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(BridgeStart, TakesTheThirdPortOfTheSequenceWhenTheFirstTwoAreTaken) {
  ScratchFolder folder;
  RecordingOwner owner;
  const uint16_t base = FreeBase();
  ASSERT_NE(base, 0);
  const std::vector<uint16_t> ports = PortSequence(base);
  PortBlocker first(ports[0]), second(ports[1]);
  ASSERT_TRUE(first.Holds() && second.Holds());

  const auto bridge = CBrowserBridge::Create();
  const std::string log = folder.File("bridge.log");
  bridge->CreateBrowserBridge(log.c_str(), &RecordingOwner::OnRequest, &owner, base, "4", kOrigins, {50, 50});
  ASSERT_TRUE(WaitUntil([&] { return bridge->IsRunning(); }, 5));
  EXPECT_EQ(bridge->Port(), ports[2]);
  EXPECT_EQ(ports[2], base + 3);
  // The heartbeat finds the bridge where it is and gets through.
  EXPECT_TRUE(WaitUntil([&] { return !owner.Calls().empty(); }, 5));
  bridge->Stop();
  EXPECT_EQ(owner.Calls().at(0), std::make_pair(std::string("/bridgetest/"), std::string("heart")));
  const std::string text = ReadWholeFile(log);
  EXPECT_NE(text.find("  Bridge p=" + std::to_string(ports[2]) + " . \n\n"), std::string::npos) << text;
  EXPECT_NE(text.find("STARTED :: Heart Beat Monitor [127.0.0.1:" + std::to_string(ports[2]) + "] "),
            std::string::npos)
      << text;
  EXPECT_TRUE(WaitUntil([&] { return ReadWholeFile(log).find("Browser Bridge stopped.") != std::string::npos; }, 10));
}

// An owner whose requests wait until they are let go.
struct HeldOwner {
  std::atomic<bool> entered{false};
  std::atomic<bool> released{false};
  std::atomic<bool> left{false};

  static int OnRequest(void* owner, const std::string& path, const std::string&) {
    auto* self = static_cast<HeldOwner*>(owner);
    if (path == "/bridgetest/") return 0;
    self->entered = true;
    while (!self->released) usleep(10000);
    self->left = true;
    return 0;
  }
};

TEST(BridgeStop, HasStoppedOnlyOnceTheRequestUnderWayIsDone) {
  EXPECT_TRUE(CBrowserBridge::Create()->HasStopped());  // never started

  ScratchFolder folder;
  HeldOwner owner;
  const uint16_t base = FreeBase();
  ASSERT_NE(base, 0);
  const auto bridge = CBrowserBridge::Create();
  const std::string log = folder.File("bridge.log");
  bridge->CreateBrowserBridge(log.c_str(), &HeldOwner::OnRequest, &owner, base, "4", kOrigins, {600000, 600000});
  ASSERT_TRUE(WaitUntil([&] { return bridge->IsRunning(); }, 5));
  EXPECT_FALSE(bridge->HasStopped());
  std::thread request([&] {
    Exchange("POST", "http://127.0.0.1:" + std::to_string(bridge->Port()) + "/held", {"Origin: http://localhost:8080"},
             "x");
  });
  ASSERT_TRUE(WaitUntil([&] { return owner.entered.load(); }, 5));

  bridge->Stop();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(bridge->HasStopped());
  owner.released = true;
  EXPECT_TRUE(WaitUntil([&] { return bridge->HasStopped(); }, 10));
  EXPECT_TRUE(owner.left);
  request.join();
  EXPECT_NE(ReadWholeFile(log).find("Browser Bridge stopped.\n"), std::string::npos);
}

// The server thread and the heartbeat, in the middle of its long first wait,
// both let go of the bridge as soon as it is stopped.
TEST(BridgeStart, AStopEndsBothThreadsAtOnce) {
  ScratchFolder folder;
  RecordingOwner owner;
  const uint16_t base = FreeBase();
  ASSERT_NE(base, 0);
  auto bridge = CBrowserBridge::Create();
  const std::string log = folder.File("bridge.log");
  bridge->CreateBrowserBridge(log.c_str(), &RecordingOwner::OnRequest, &owner, base, "4", kOrigins, {600000, 600000});
  ASSERT_TRUE(WaitUntil([&] { return bridge->IsRunning(); }, 5));
  const std::weak_ptr<CBrowserBridge> watched = bridge;
  bridge->Stop();
  bridge.reset();
  EXPECT_TRUE(WaitUntil([&] { return watched.expired(); }, 2));
  EXPECT_NE(ReadWholeFile(log).find("Browser Bridge stopped."), std::string::npos);
}

TEST(BridgeStart, EndsTheProcessWhenNoPortOfTheSequenceIsFree) {
  ScratchFolder folder;
  const uint16_t base = FreeBase();
  ASSERT_NE(base, 0);
  std::vector<PortBlocker> blockers;
  for (uint16_t port : PortSequence(base)) blockers.emplace_back(port);
  const std::string log = folder.File("bridge.log");
  const int status = ExitStatusOf([&] {
    RecordingOwner owner;
    CBrowserBridge::Create()->CreateBrowserBridge(log.c_str(), &RecordingOwner::OnRequest, &owner, base, "4",
                                                  kOrigins);
    sleep(15);
  });
  EXPECT_EQ(status, 255);
  const std::string text = ReadWholeFile(log);
  EXPECT_NE(text.find("ERROR: Start Web Server failed.\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Browser Bridge stopped.\n"), std::string::npos) << text;
}

// The heartbeat's probes get the answers of `verdicts` in turn (then success).
struct ScriptedHeartbeatOwner {
  std::string verdicts;  // one letter per probe: 'y' accepts, 'n' refuses
  std::atomic<size_t> probes{0};

  static int OnRequest(void* owner, const std::string& path, const std::string&) {
    auto* self = static_cast<ScriptedHeartbeatOwner*>(owner);
    if (path != "/bridgetest/") return 0;
    const size_t probe = self->probes++;
    return probe < self->verdicts.size() && self->verdicts[probe] == 'n' ? -1 : 0;
  }
};

TEST(BridgeHeartbeat, TwoFailedProbesInARowEndTheProcess) {
  const struct {
    const char* verdicts;
    int status;
  } cases[] = {{"nynyny", 0}, {"ynn", 255}, {"nn", 255}};
  for (const auto& c : cases) {
    ScratchFolder folder;
    const uint16_t base = FreeBase();
    ASSERT_NE(base, 0);
    const std::string log = folder.File("bridge.log");
    const int status = ExitStatusOf([&] {
      ScriptedHeartbeatOwner owner;
      owner.verdicts = c.verdicts;
      const auto bridge = CBrowserBridge::Create();
      bridge->CreateBrowserBridge(log.c_str(), &ScriptedHeartbeatOwner::OnRequest, &owner, base, "4", kOrigins,
                                  {50, 50, 100});
      // Outlive the scripted probes and a few more.
      while (owner.probes < std::string(c.verdicts).size() + 3) usleep(10000);
    });
    EXPECT_EQ(status, c.status) << c.verdicts;
    const std::string text = ReadWholeFile(log);
    EXPECT_EQ(text.find(":: Heart Beat Checker EXIT.\n") != std::string::npos, c.status == 255) << text;
    EXPECT_NE(text.find("ERROR: Heart BeatTest failed : \n ---- sysError = REQUEST FAILED : \n URL: http://127.0.0.1:"),
              std::string::npos)
        << text;
  }
}

// A bridge whose every worker hangs in its owner finishes no connection: its
// unanswered probes are failures, and the heartbeat ends the process.
TEST(BridgeHeartbeat, ABridgeThatFinishesNothingEndsTheProcess) {
  ScratchFolder folder;
  const uint16_t base = FreeBase();
  ASSERT_NE(base, 0);
  const std::string log = folder.File("bridge.log");
  const int status = ExitStatusOf([&] {
    setenv("VISTREL_HTTP_STALL_TIMEOUT", "1", 1);
    static auto hang = [](void*, const std::string&, const std::string&) {
      for (;;) pause();
      return 0;
    };
    int owner = 0;
    const auto bridge = CBrowserBridge::Create();
    bridge->CreateBrowserBridge(log.c_str(), +hang, &owner, base, "2", kOrigins, {500, 50, 500});
    WaitUntil([&] { return bridge->IsRunning(); }, 5);
    for (int worker = 0; worker < 2; ++worker) {
      std::thread([&bridge] {
        Exchange("POST", "http://127.0.0.1:" + std::to_string(bridge->Port()) + "/hang",
                 {"Origin: http://localhost:8080"}, "x");
      }).detach();
    }
    sleep(15);
  });
  EXPECT_EQ(status, 255);
  EXPECT_NE(ReadWholeFile(log).find(":: Heart Beat Checker EXIT.\n"), std::string::npos) << ReadWholeFile(log);
}

TEST(BridgeInstance, IsOneBridgeForTheWholeProcess) {
  CBrowserBridge* seen[8] = {};
  std::vector<std::thread> threads;
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = CBrowserBridge::GetInstance(); });
  for (auto& thread : threads) thread.join();
  for (CBrowserBridge* bridge : seen) EXPECT_EQ(bridge, seen[0]);
  EXPECT_NE(seen[0], nullptr);
  EXPECT_EQ(CBrowserBridge::HeartbeatToken().size(), 32u);
}

}  // namespace
