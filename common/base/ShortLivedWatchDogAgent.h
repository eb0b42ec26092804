#pragma once
// A one-shot watchdog around an operation that may block without end: unless
// stopped in time, it ends the process (exit flag set) or just finishes.
//
// The agent is shared by its owner and its thread; it is freed when both have
// let go, so the owner may call Stop even after the time ran out.

#include <pthread.h>

#include <memory>
#include <string>

class ShortLivedWatchDogAgent : public std::enable_shared_from_this<ShortLivedWatchDogAgent> {
 public:
  static std::shared_ptr<ShortLivedWatchDogAgent> Create();
  ~ShortLivedWatchDogAgent();
  ShortLivedWatchDogAgent(const ShortLivedWatchDogAgent&) = delete;
  ShortLivedWatchDogAgent& operator=(const ShortLivedWatchDogAgent&) = delete;

  // Runs at most once; later calls do nothing.
  void Start(const std::string& name, const std::string& logPath, bool exitOnMaxDuration, int maxDurationSeconds);
  void Stop();

  int RunState();

 private:
  ShortLivedWatchDogAgent();
  static void* OnTimeThreadTask(void* argument);
  void CountDown();

  pthread_mutex_t lock_;
  int mMaxDurationSeconds = 0;
  int mRunState = -1;  // -1 idle, 1 running, 0 stopped
  bool mGlobalProgramExitOnMaxDurationFlag = false;
  std::string logPath_;
  std::string name_;
};
