#include "agent/ClientCoreAgent.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "testsupport/TestSupport.h"

namespace {

// The application side of the agent: keeps what reaches it, buffers included.
struct Application {
  std::vector<job_unit_context> received;

  static int OnMessage(int /*unused*/, job_unit_context* job, void* context) {
    static_cast<Application*>(context)->received.push_back(*job);
    return 0;
  }
  ~Application() {
    for (job_unit_context& job : received) std::free(job.data_buffer);
  }
};

class AgentTest : public ::testing::Test {
 protected:
  std::string LogText() { return ReadWholeFile(folder_.File("agent.log")); }

  ScratchFolder folder_;
  Application application_;
  ClientCoreAgent agent_{&Application::OnMessage, &application_, folder_.File("agent.log")};
};

job_unit_context Message(uint8_t code, uint32_t receiver, bool abort, const char* payload) {
  job_unit_context job;
  job.message_code = code;
  job.Receiver_ID = receiver;
  job.abort = abort;
  job.length = static_cast<uint32_t>(std::strlen(payload) + 1);
  job.data_buffer = static_cast<uint8_t*>(std::malloc(job.length));
  std::memcpy(job.data_buffer, payload, job.length);
  return job;
}

TEST_F(AgentTest, PostInternalMessageQueuesTheTextWithItsNul) {
  const time_t before = time(nullptr);
  agent_.PostInternalMessage(104, 9, 33, "abc", "text", "user", 1, 0, 3);
  agent_.PostInternalMessage(102, 0, 34, "", "", "", 0, 0, 3);
  ASSERT_EQ(agent_.RunAgentStep(), 0);
  ASSERT_EQ(application_.received.size(), 2u);
  const job_unit_context& first = application_.received[0];
  EXPECT_EQ(first.message_code, 104);
  EXPECT_EQ(first.datatype, 3);
  EXPECT_EQ(first.Sender_ID, 9u);
  EXPECT_EQ(first.Receiver_ID, 0u);
  EXPECT_EQ(first.session_ssrc, 33u);
  EXPECT_EQ(first.message_text, "text");
  EXPECT_EQ(first.uname, "user");
  EXPECT_EQ(first.is_repeat, 1);
  EXPECT_FALSE(first.abort);
  EXPECT_GE(first.created, before);
  ASSERT_EQ(first.length, 4u);
  EXPECT_EQ(std::memcmp(first.data_buffer, "abc\0\0", 5), 0);
  const job_unit_context& empty = application_.received[1];
  ASSERT_EQ(empty.length, 1u);
  EXPECT_EQ(empty.data_buffer[0], 0);
}

TEST_F(AgentTest, TheStepRoutesOnlyMessagesForThisClient) {
  EXPECT_EQ(agent_.RunAgentStep(), -1);
  const struct {
    job_unit_context job;
    const char* origin;
  } cases[] = {
      {Message(141, 0, false, "for nobody in particular"), "10.0.0.9"},
      {Message(104, 77, false, "posted inside, whoever it names"), ""},
      {Message(141, 77, false, "for another user"), "10.0.0.9"},
      {Message(139, 0, true, "a transport failure report"), "10.0.0.9"},
  };
  for (const auto& c : cases) {
    job_unit_context job = c.job;
    job.Str = c.origin;
    job.remote_port = job.Str.empty() ? 0 : 4000;
    ClientCoreAgent::PushTask(0, &job, &agent_);
  }
  EXPECT_EQ(agent_.RunAgentStep(), 0);
  std::vector<std::string> delivered;
  for (const job_unit_context& job : application_.received) delivered.emplace_back(reinterpret_cast<char*>(job.data_buffer));
  // Internal posts are taken ahead of strangers' datagrams.
  EXPECT_EQ(delivered, (std::vector<std::string>{"posted inside, whoever it names", "for nobody in particular"}));
  EXPECT_EQ(agent_.RunAgentStep(), -1);
}

TEST_F(AgentTest, MessagesPushedFromManyThreadsArriveOnceEach) {
  constexpr int kThreads = 4, kEach = 200;
  std::vector<std::thread> pushers;
  for (int t = 0; t < kThreads; ++t)
    pushers.emplace_back([this, t] {
      for (int i = 0; i < kEach; ++i) agent_.PostInternalMessage(110, 0, static_cast<uint32_t>(t * kEach + i), "", "", "", 0, 0, 3);
    });
  size_t routed = 0;
  while (routed < kThreads * kEach) {
    agent_.RunAgentStep();
    routed = application_.received.size();
    if (routed < kThreads * kEach) std::this_thread::yield();
  }
  for (auto& pusher : pushers) pusher.join();
  std::vector<bool> seen(kThreads * kEach, false);
  for (const job_unit_context& job : application_.received) {
    ASSERT_LT(job.session_ssrc, seen.size());
    EXPECT_FALSE(seen[job.session_ssrc]);
    seen[job.session_ssrc] = true;
  }
}

TEST(BridgeSequenceNumber, RestartsAfterFourBillion) {
  const struct {
    uint32_t stored;
    uint32_t result;
    uint32_t storedAfter;
  } cases[] = {{1, 2, 2}, {3999999999u, 4000000000u, 4000000000u}, {4000000000u, 4000000001u, 1}};
  for (const auto& c : cases) {
    uint32_t stored = c.stored;
    EXPECT_EQ(AdvanceBridgeSequenceNumber(stored), c.result) << c.stored;
    EXPECT_EQ(stored, c.storedAfter) << c.stored;
  }
}

TEST_F(AgentTest, TheFirstBridgeRequestGetsNumberTwo) {
  EXPECT_EQ(agent_.NextBridgeSequenceNumber(), 2u);
  EXPECT_EQ(agent_.NextBridgeSequenceNumber(), 3u);
}

TEST_F(AgentTest, OnlyBridgeRequestsWithoutAnOriginGetABridgeReply) {
  const uint8_t text[] = "RESPONSE::COMMAND_VERIFY_LOGIN\0trailing";
  uint32_t messageCounter = 5, sequenceCounter = 5;
  const struct {
    const char* label;
    uint8_t datatype;
    const char* origin;
    uint16_t port;
    bool queued;
  } cases[] = {
      {"bridge request", 3, "", 0, true},
      {"request from an address", 3, "192.168.1.20", 61115, false},
      {"internal request of another kind", 2, "", 0, false},
  };
  uint32_t session = 500;
  for (const auto& c : cases) {
    job_unit_context request;
    request.datatype = c.datatype;
    request.Str = c.origin;
    request.remote_port = c.port;
    ++session;
    EXPECT_EQ(agent_.SendReply(request, 120, request.Str, request.remote_port, 42, session, messageCounter,
                               sequenceCounter, text, sizeof text, 1),
              c.queued)
        << c.label;
    job_unit_context reply;
    ASSERT_EQ(agent_.isBridgePackageFound(session, reply), c.queued) << c.label;
    if (!c.queued) continue;
    EXPECT_EQ(reply.message_code, 120);
    EXPECT_EQ(reply.datatype, 3);
    EXPECT_EQ(reply.Sender_ID, 42u);
    EXPECT_EQ(reply.Receiver_ID, 42u);
    EXPECT_EQ(reply.message_text, "RESPONSE::COMMAND_VERIFY_LOGIN");
    EXPECT_FALSE(agent_.isBridgePackageFound(session, reply)) << "a reply is taken once";
  }
}

TEST(BridgeReplyWait, EachWaiterTakesItsOwnReplyAndOnlyThat) {
  BridgeReplyList list;
  constexpr uint32_t kWaiters = 8;
  std::vector<uint8_t> codes(kWaiters, 0);
  std::vector<std::thread> waiters;
  for (uint32_t i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&list, &codes, i] {
      job_unit_context reply;
      if (list.WaitAndTake(100 + i, std::chrono::minutes(1), reply)) codes[i] = reply.message_code;
    });
  }
  for (uint32_t i = kWaiters; i-- > 0;) {  // filed in the reverse order of the waits
    job_unit_context reply;
    reply.session_ssrc = 100 + i;
    reply.message_code = static_cast<uint8_t>(120 + i);
    list.Queue(reply);
  }
  for (std::thread& waiter : waiters) waiter.join();
  for (uint32_t i = 0; i < kWaiters; ++i) EXPECT_EQ(codes[i], 120 + i) << i;

  job_unit_context other;
  other.session_ssrc = 7;
  list.Queue(other);
  job_unit_context reply;
  EXPECT_FALSE(list.WaitAndTake(8, std::chrono::milliseconds(20), reply)) << "another request's reply";
  EXPECT_TRUE(list.WaitAndTake(7, std::chrono::milliseconds(0), reply)) << "it stays for its own request";
}

TEST_F(AgentTest, RepliesAreFoundByTheirSequenceNumberInQueueOrder) {
  for (const auto& [session, code] : {std::pair<uint32_t, uint8_t>{7, 120}, {8, 122}, {7, 121}}) {
    job_unit_context reply;
    reply.session_ssrc = session;
    reply.message_code = code;
    reply.created = time(nullptr);
    agent_.QueueBridgePackage(reply);
  }
  job_unit_context found;
  ASSERT_TRUE(agent_.isBridgePackageFound(7, found));
  EXPECT_EQ(found.message_code, 120);
  ASSERT_TRUE(agent_.isBridgePackageFound(7, found));
  EXPECT_EQ(found.message_code, 121);
  EXPECT_FALSE(agent_.isBridgePackageFound(7, found));
  EXPECT_TRUE(agent_.isBridgePackageFound(8, found));
  EXPECT_NE(LogText().find(" ClientCoreAgent::isBridgePackageFound code:122"), std::string::npos);
}

TEST_F(AgentTest, CleanDropsRepliesOlderThanSixtySecondsOrAll) {
  const time_t now = time(nullptr);
  const struct {
    uint32_t session;
    time_t age;
  } replies[] = {{1, 61}, {2, 60}, {3, 0}};
  for (const auto& r : replies) {
    job_unit_context reply;
    reply.session_ssrc = r.session;
    reply.created = now - r.age;
    reply.data_buffer = static_cast<uint8_t*>(std::malloc(8));  // freed by Clean
    agent_.QueueBridgePackage(reply);
  }
  agent_.Clean(false);
  job_unit_context found;
  EXPECT_FALSE(agent_.isBridgePackageFound(1, found));
  EXPECT_NE(LogText().find(" ClientCoreAgent::Clean m_localBridgeSharedData: code:0"), std::string::npos);
  agent_.Clean(true);
  EXPECT_FALSE(agent_.isBridgePackageFound(2, found));
  EXPECT_FALSE(agent_.isBridgePackageFound(3, found));
}

}  // namespace
