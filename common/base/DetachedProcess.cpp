#include "common/base/DetachedProcess.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "common/base/DetachedThread.h"
#include "common/base/Log.h"
#include "common/base/ThreadName.h"

extern char** environ;

namespace {

void* ReapChildThreadTask(void* argument) {
  NameThisThread("reaper");
  const auto child = static_cast<pid_t>(reinterpret_cast<intptr_t>(argument));
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  return nullptr;
}

// posix_spawn returns its error instead of setting errno.
int ReportSpawnFailure(int error, const std::string& first) {
  errno = error;
  ReportSystemError("StartDetachedProcess:::", first.c_str(), "", nullptr);
  return -1;
}

}  // namespace

int StartDetachedProcess(const std::string& path, const std::string& first, const std::string& second) {
  posix_spawn_file_actions_t actions;
  int status = posix_spawn_file_actions_init(&actions);
  if (status != 0) return ReportSpawnFailure(status, first);
  // Whatever descriptor this process holds beyond the standard streams
  // (sockets, log files, the bridge's listener) stays ours.
  status = posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  pid_t child = 0;
  if (status == 0) {
    char* const arguments[] = {const_cast<char*>(first.c_str()), const_cast<char*>(second.c_str()), nullptr};
    status = posix_spawn(&child, path.c_str(), &actions, nullptr, arguments, environ);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (status != 0) return ReportSpawnFailure(status, first);

  pthread_t reaper;
  if (!StartDetachedThread(&reaper, "Start.StartDetachedProcess::ReapChildThreadTask", ReapChildThreadTask,
                           reinterpret_cast<void*>(static_cast<intptr_t>(child)))) {
    // The program runs all the same; without a reaper it stays a zombie
    // after it ends, until this process ends.
    std::printf("StartDetachedProcess::: no reaper for process %d\n", static_cast<int>(child));
  }
  return 0;
}
