#include "client/bridge/BrowserBridgeIntake.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "agent/ClientCoreAgent.h"
#include "testsupport/TestSupport.h"

namespace {

const BridgeReplyPoll kShortPoll{std::chrono::milliseconds(2), 50, nullptr};

// Plays the manager thread: takes the agent's messages, keeps a copy of each
// and answers waiting requests with `replyCode` (none when 0).
class Engine {
 public:
  Engine(const std::string& logPath, uint8_t replyCode)
      : agent_(&Engine::OnMessage, this, logPath), replyCode_(replyCode), thread_([this] { Run(); }) {}
  ~Engine() {
    stop_ = true;
    thread_.join();
  }
  ClientCoreAgent& Agent() { return agent_; }
  std::vector<job_unit_context> Received() {
    std::lock_guard<std::mutex> guard(lock_);
    return received_;
  }

 private:
  static int OnMessage(int /*unused*/, job_unit_context* job, void* context) {
    auto* engine = static_cast<Engine*>(context);
    job_unit_context copy = *job;
    copy.message_text.assign(reinterpret_cast<char*>(job->data_buffer), job->length);  // the payload, NUL included
    std::free(job->data_buffer);
    copy.data_buffer = nullptr;
    {
      std::lock_guard<std::mutex> guard(engine->lock_);
      engine->received_.push_back(copy);
    }
    if (engine->replyCode_ != 0 && ExpectedBridgeReply(job->message_code) != 0) {
      uint32_t counter = 0;
      const uint8_t text[] = "reply";
      engine->agent_.SendReply(*job, engine->replyCode_, job->Str, job->remote_port, job->Sender_ID,
                               job->session_ssrc, counter, counter, text, sizeof text, 1);
    }
    return 0;
  }
  void Run() {
    while (!stop_) {
      agent_.RunAgentStep();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  ClientCoreAgent agent_;
  const uint8_t replyCode_;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<job_unit_context> received_;
  std::thread thread_;
};

bool WaitForMessages(Engine& engine, size_t count) {
  for (int i = 0; i < 2000 && engine.Received().size() < count; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return engine.Received().size() >= count;
}

TEST(BridgeIntake, PostsEachRequestAsABridgeMessage) {
  ScratchFolder folder;
  Engine engine(folder.File("main.log"), 0);
  const struct {
    const char* path;
    const char* message;
    uint8_t code;
    uint32_t sender;  // own numeric id is 0 before the login completes
  } cases[] = {
      {"/104/", "a|b", 104, 0}, {"/101/", "login", 101, 0}, {"/105", "", 105, 0},
      {"/bridgetest/", "heart", 0, 0}, {"no-slash", "x", 0, 0}, {"/255/", "", 255, 0},
      {"/abc", "", 0, 0}, {"/110x", "text", 110, 0},
  };
  uint32_t expectedSequence = 2;
  for (const auto& c : cases) {
    ASSERT_EQ(ProcessBridgeRequest(engine.Agent(), folder.File("main.log"), c.path, c.message, kShortPoll), 0)
        << c.path;
    const size_t index = static_cast<size_t>(&c - cases);
    ASSERT_TRUE(WaitForMessages(engine, index + 1)) << c.path;
    const job_unit_context posted = engine.Received()[index];
    EXPECT_EQ(posted.message_code, c.code) << c.path;
    EXPECT_EQ(posted.datatype, 3) << c.path;
    EXPECT_EQ(posted.Sender_ID, c.sender) << c.path;
    EXPECT_EQ(posted.session_ssrc, expectedSequence++) << c.path;
    EXPECT_EQ(posted.message_text, std::string(c.message, std::strlen(c.message) + 1)) << c.path;
  }
}

TEST(BridgeIntake, RefusesCodesAboveTwoHundredFiftyFiveWithoutPosting) {
  ScratchFolder folder;
  Engine engine(folder.File("main.log"), 0);
  for (const char* path : {"/256/", "/300", "/99999999999999999999999/"})
    EXPECT_EQ(ProcessBridgeRequest(engine.Agent(), folder.File("main.log"), path, "x", kShortPoll), -1) << path;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(engine.Received().empty());
}

TEST(BridgeIntake, WaitingCodesSucceedOnlyWithTheirExpectedReply) {
  const struct {
    const char* path;
    uint8_t engineReply;
    int result;
  } cases[] = {
      // The lookups (106, 115) are answered by the agent itself, never by the
      // application that this engine stands for.
      {"/102/", 120, 0}, {"/102/", 121, -1}, {"/102/", 0, -1}, {"/103/", 122, 0},
      {"/103/", 123, -1}, {"/114/", 126, 0}, {"/114/", 0, -1},
  };
  for (const auto& c : cases) {
    ScratchFolder folder;
    Engine engine(folder.File("main.log"), c.engineReply);
    EXPECT_EQ(ProcessBridgeRequest(engine.Agent(), folder.File("main.log"), c.path, "user", kShortPoll), c.result)
        << c.path << " answered " << int(c.engineReply);
  }
}

TEST(BridgeIntake, AnUnansweredRequestGivesUpAfterThePollLimit) {
  ScratchFolder folder;
  Engine engine(folder.File("main.log"), 0);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(ProcessBridgeRequest(engine.Agent(), folder.File("main.log"), "/103/", "user",
                                 {std::chrono::milliseconds(20), 10, nullptr}),
            -1);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_GE(elapsed, 0.15);
  EXPECT_LT(elapsed, 2.0);
  EXPECT_NE(ReadWholeFile(folder.File("main.log")).find("expected_good_response_code=122  counter =0   ret=-1 .\n"),
            std::string::npos);
}

TEST(BridgeIntake, AWaitEndsWhenTheReplyIsFiledNotAtTheEndOfItsPeriod) {
  ScratchFolder folder;
  Engine engine(folder.File("main.log"), 120);
  // One period of a minute: only a wait that wakes on the filing can see the
  // reply within it and still have that period left.
  EXPECT_EQ(ProcessBridgeRequest(engine.Agent(), folder.File("main.log"), "/102/", "user",
                                 {std::chrono::minutes(1), 1, nullptr}),
            0);
  EXPECT_NE(ReadWholeFile(folder.File("main.log")).find("expected_good_response_code=120  counter =1   ret=0 .\n"),
            std::string::npos);
}

TEST(BridgeIntake, LogsEachRequestWithoutItsTokensAndTheHeartbeatNotAtAll) {
  ScratchFolder folder;
  const std::string log = folder.File("main.log");
  Engine engine(log, 120);
  const std::string login = "0|ip|7|Full Name|d|e|uid|8|x|front--sid--S3CRET--g--v|http|auth|web|addr|/base";
  ASSERT_EQ(ProcessBridgeRequest(engine.Agent(), log, "/101/", login, kShortPoll), 0);
  ASSERT_EQ(ProcessBridgeRequest(engine.Agent(), log, "/113/", "sid12|S3CRET|peer|site|appt|999|1", kShortPoll), 0);
  ASSERT_EQ(ProcessBridgeRequest(engine.Agent(), log, "/102/", "uid", kShortPoll), 0);
  ASSERT_EQ(ProcessBridgeRequest(engine.Agent(), log, "/bridgetest/", "heart", kShortPoll), 0);
  // A quoted '>' once made the token element look empty.
  ASSERT_EQ(ProcessBridgeRequest(engine.Agent(), log, "/119/",
                                 "<Params><clientLoginSessionToken a=\"/>\">S3CRET</clientLoginSessionToken></Params>",
                                 kShortPoll),
            0);
  const std::string text = ReadWholeFile(log);
  EXPECT_EQ(text.find("S3CRET"), std::string::npos) << text;
  EXPECT_EQ(text.find("bridgetest"), std::string::npos) << text;
  for (const char* line : {
           "ProcessWebBridgeMessage PUSH  ...uri=101/ messageCode=101  senderID=0  reqSessionId=2 "
           "message=0|ip|7|Full Name|d|e|uid|8|x||http|auth|web|addr|/base .\n",
           "ProcessWebBridgeMessage FINISH ...uri=113/ ..  messageCode=113  senderID=0  reqSessionId=3 "
           "message=sid12||peer|site|appt|999|1 expected_good_response_code=0  counter =50   ret=0 .\n",
           "ProcessWebBridgeMessage FINISH ...uri=102/ ..  messageCode=102  senderID=0  reqSessionId=4 message=uid "
           "expected_good_response_code=120  counter =",
       })
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n---\n" << text;
}

TEST(BridgeIntake, EveryRequestDropsStaleReplies) {
  ScratchFolder folder;
  Engine engine(folder.File("main.log"), 0);
  job_unit_context stale;
  stale.session_ssrc = 999;
  stale.created = time(nullptr) - 61;
  engine.Agent().QueueBridgePackage(stale);
  ASSERT_EQ(ProcessBridgeRequest(engine.Agent(), folder.File("main.log"), "/bridgetest/", "heart", kShortPoll), 0);
  job_unit_context found;
  EXPECT_FALSE(engine.Agent().isBridgePackageFound(999, found));
}

// The audit's flood of waiting requests: 32 /103/ at once to an engine that
// never answers. Beyond the cap they are refused at once and not posted, and
// another waiting code still gets its place.
TEST(BridgeIntake, WaitingRequestsBeyondTheCapAreRefusedAtOnce) {
  ScratchFolder folder;
  const std::string log = folder.File("main.log");
  Engine engine(log, 0);
  WaitingRequests waiting;
  const BridgeReplyPoll slowPoll{std::chrono::milliseconds(100), 15, nullptr};  // gives up after 1.5 s
  std::atomic<int> refusedAtOnce{0};
  std::vector<std::thread> requests;
  for (int i = 0; i < 32; ++i) {
    requests.emplace_back([&] {
      const auto started = std::chrono::steady_clock::now();
      EXPECT_EQ(ProcessBridgeRequest(engine.Agent(), log, "/103/", "", slowPoll, waiting), -1);
      if (std::chrono::steady_clock::now() - started < std::chrono::milliseconds(500)) ++refusedAtOnce;
    });
  }
  for (int i = 0; i < 200 && waiting.Waiting() < WaitingRequests::kMaxWaitingPerCode; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(waiting.Waiting(), WaitingRequests::kMaxWaitingPerCode);
  Engine answering(log, 120);
  EXPECT_EQ(ProcessBridgeRequest(answering.Agent(), log, "/102/", "uid", kShortPoll, waiting), 0);
  for (std::thread& request : requests) request.join();

  EXPECT_EQ(refusedAtOnce, 32 - WaitingRequests::kMaxWaitingPerCode);
  EXPECT_EQ(engine.Received().size(), static_cast<size_t>(WaitingRequests::kMaxWaitingPerCode));
  EXPECT_EQ(waiting.Waiting(), 0);
}

TEST(WaitingRequests, CapsEachCodeAndAllCodesTogether) {
  WaitingRequests waiting;
  std::vector<WaitingRequests::Slot> held;
  for (int i = 0; i < WaitingRequests::kMaxWaitingPerCode; ++i) held.push_back(waiting.TryTake(103));
  EXPECT_FALSE(waiting.TryTake(103).Taken());
  for (int i = 0; i < WaitingRequests::kMaxWaiting - WaitingRequests::kMaxWaitingPerCode; ++i) {
    held.push_back(waiting.TryTake(i % 2 == 0 ? 102 : 106));
    EXPECT_TRUE(held.back().Taken());
  }
  EXPECT_FALSE(waiting.TryTake(114).Taken());
  held.pop_back();  // a request that ends gives its place back
  EXPECT_TRUE(waiting.TryTake(114).Taken());
}

}  // namespace
