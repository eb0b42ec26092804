#include "common/base/ShortLivedWatchDogAgent.h"

#include <unistd.h>

#include "common/base/DetachedThread.h"
#include "common/base/Log.h"
#include "common/base/ProcessExit.h"
#include "common/base/RecursiveMutex.h"
#include "common/base/ThreadName.h"

std::shared_ptr<ShortLivedWatchDogAgent> ShortLivedWatchDogAgent::Create() {
  return std::shared_ptr<ShortLivedWatchDogAgent>(new ShortLivedWatchDogAgent());
}

ShortLivedWatchDogAgent::ShortLivedWatchDogAgent() {
  CreateRecursiveMutex(&lock_, "Create ShortLivedWatchDogAgent::OnTimeThreadTask Mutex");
}

ShortLivedWatchDogAgent::~ShortLivedWatchDogAgent() { DestroyMutex(&lock_); }

void ShortLivedWatchDogAgent::Start(const std::string& name, const std::string& logPath, bool exitOnMaxDuration,
                                    int maxDurationSeconds) {
  {
    MutexGuard guard(&lock_, "Get ShortLivedWatchDogAgent::OnTimeThreadTask Mutex");
    if (!guard.Held() || mRunState != -1) return;
    name_ = name;
    logPath_ = logPath;
    mMaxDurationSeconds = maxDurationSeconds;
    mRunState = 1;
    mGlobalProgramExitOnMaxDurationFlag = exitOnMaxDuration;
  }
  // The thread's own reference keeps the agent alive until the thread ends.
  auto* threadReference = new std::shared_ptr<ShortLivedWatchDogAgent>(shared_from_this());
  pthread_t thread;
  if (!StartDetachedThread(&thread, "Start.ShortLivedWatchDogAgent::OnTimeThreadTask", OnTimeThreadTask,
                           threadReference)) {
    delete threadReference;
    ReportSystemError(" Start.ShortLivedWatchDogAgent", "OnTimeThreadTask failed ", "Application will exit",
                      logPath.c_str());
    EndProcess(-1);
  }
}

void ShortLivedWatchDogAgent::Stop() {
  MutexGuard guard(&lock_, "Get ShortLivedWatchDogAgent::OnTimeThreadTask Mutex");
  if (!guard.Held()) return;
  mRunState = 0;
  mGlobalProgramExitOnMaxDurationFlag = false;
}

int ShortLivedWatchDogAgent::RunState() {
  MutexGuard guard(&lock_, "Get ShortLivedWatchDogAgent::RunState Mutex");
  return mRunState;
}

void* ShortLivedWatchDogAgent::OnTimeThreadTask(void* argument) {
  NameThisThread("watchdog");
  std::unique_ptr<std::shared_ptr<ShortLivedWatchDogAgent>> reference(
      static_cast<std::shared_ptr<ShortLivedWatchDogAgent>*>(argument));
  (*reference)->CountDown();
  return nullptr;
}

void ShortLivedWatchDogAgent::CountDown() {
  bool counting = false;
  {
    MutexGuard guard(&lock_, "Get SelfAutoCleanWatchDogAgent::OnTimeThreadTask Mutex");
    LogToFile("a+", logPath_, "[STARTED] ::: SelfAutoCleanWatchDogAgent::OnTimeThreadTask mRunState=%d mMaxDurationSeconds=%d ",
              mRunState, mMaxDurationSeconds);
    counting = mMaxDurationSeconds > 0;
  }
  while (counting) {
    int runState = 0;
    {
      MutexGuard guard(&lock_, "Get SelfAutoCleanWatchDogAgent::OnTimeThreadTask Mutex");
      if (!guard.Held()) break;
      runState = mRunState;
      --mMaxDurationSeconds;
    }
    if (runState < 1) break;
    usleep(1000000);
    MutexGuard guard(&lock_, "Get SelfAutoCleanWatchDogAgent::OnTimeThreadTask Mutex");
    if (mMaxDurationSeconds >= 1) continue;
    if (mGlobalProgramExitOnMaxDurationFlag) {
      LogToFile("a+", logPath_, "[CRITICAL] ::: SelfAutoCleanWatchDogAgent::EXIT ON mGlobalProgramExitOnMaxDurationFlag ");
      EndProcess(-1);
    }
    counting = false;
  }
  MutexGuard guard(&lock_, "Get SelfAutoCleanWatchDogAgent::OnTimeThreadTask Mutex");
  LogToFile("a+", logPath_, "[FINISH] ::: SelfAutoCleanWatchDogAgent::OnTimeThreadTask mRunState=%d mMaxDurationSeconds=%d ",
            mRunState, mMaxDurationSeconds);
}
