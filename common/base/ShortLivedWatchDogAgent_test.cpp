#include "common/base/ShortLivedWatchDogAgent.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "testsupport/TestSupport.h"

namespace {

// Polls the log until it contains `text`, for at most `seconds`.
bool WaitForLogText(const std::string& path, const std::string& text, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (ReadWholeFile(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(ShortLivedWatchDogAgent, EndsTheProcessWithStatus255WhenTimeRunsOutWithTheExitFlag) {
  ScratchFolder folder;
  const std::string log = folder.File("watchdog.log");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto agent = ShortLivedWatchDogAgent::Create();
    agent->Start("SoundRec.Stop.WatchDog", log, true, 2);
    sleep(6);
    _exit(0);  // the watchdog failed to end us
  }
  const auto started = std::chrono::steady_clock::now();
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_GE(elapsed, 1.5);
  const std::string content = ReadWholeFile(log);
  EXPECT_NE(content.find("[STARTED] ::: SelfAutoCleanWatchDogAgent::OnTimeThreadTask mRunState=1 mMaxDurationSeconds=2 "),
            std::string::npos);
  EXPECT_NE(content.find("[CRITICAL] ::: SelfAutoCleanWatchDogAgent::EXIT ON mGlobalProgramExitOnMaxDurationFlag "),
            std::string::npos);
  EXPECT_EQ(content.find("[FINISH]"), std::string::npos);
}

TEST(ShortLivedWatchDogAgent, StoppedInTimeFinishesWithRunStateZeroAndTheProcessGoesOn) {
  ScratchFolder folder;
  const std::string log = folder.File("watchdog.log");
  auto agent = ShortLivedWatchDogAgent::Create();
  agent->Start("Sound.Renderer.Stop.WatchDog", log, true, 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  agent->Stop();
  EXPECT_EQ(agent->RunState(), 0);
  agent.reset();  // the thread keeps its own share
  ASSERT_TRUE(WaitForLogText(log, "[FINISH] ::: SelfAutoCleanWatchDogAgent::OnTimeThreadTask mRunState=0 ", 1.5));
  std::this_thread::sleep_for(std::chrono::seconds(3));  // past the maximum: still alive
  EXPECT_EQ(ReadWholeFile(log).find("[CRITICAL]"), std::string::npos);
}

TEST(ShortLivedWatchDogAgent, AMaximumOfZeroFinishesAtOnceAndNeverEndsTheProcess) {
  ScratchFolder folder;
  const std::string log = folder.File("watchdog.log");
  auto agent = ShortLivedWatchDogAgent::Create();
  agent->Start("zero", log, true, 0);
  ASSERT_TRUE(WaitForLogText(log, "[FINISH] ::: SelfAutoCleanWatchDogAgent::OnTimeThreadTask mRunState=1 mMaxDurationSeconds=0 ", 0.5));
  EXPECT_NE(ReadWholeFile(log).find("[STARTED]"), std::string::npos);
  EXPECT_EQ(ReadWholeFile(log).find("[CRITICAL]"), std::string::npos);
}

TEST(ShortLivedWatchDogAgent, RunsAtMostOnce) {
  ScratchFolder folder;
  const std::string log = folder.File("watchdog.log");
  auto agent = ShortLivedWatchDogAgent::Create();
  EXPECT_EQ(agent->RunState(), -1);
  agent->Start("once", log, false, 0);
  ASSERT_TRUE(WaitForLogText(log, "[FINISH]", 0.5));
  agent->Start("twice", log, true, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::string content = ReadWholeFile(log);
  EXPECT_EQ(content.find("[STARTED]"), content.rfind("[STARTED]"));
}

}  // namespace
