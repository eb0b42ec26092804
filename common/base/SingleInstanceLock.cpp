#include "common/base/SingleInstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/base/Log.h"

namespace {

// A holder writes its id right after it took the lock; a copy that comes in
// between finds the file still empty and looks again for this long.
constexpr int kHolderPidReadTries = 20;
constexpr auto kHolderPidReadPause = std::chrono::milliseconds(5);

std::string SystemReason(int number) { return std::strerror(number); }

}  // namespace

SingleInstanceLock::SingleInstanceLock(const std::string& folder, const std::string& kind)
    : path_(folder + "/" + kind + "." + std::to_string(getuid()) + ".lock") {}

SingleInstanceLock::~SingleInstanceLock() {
  if (descriptor_ >= 0) close(descriptor_);
}

// The folder may be one that other users can write: a symbolic link or a FIFO
// planted under the file's name, or a file of another user (who could hold
// its lock for us), never counts as ours.
SingleInstanceLock::Outcome SingleInstanceLock::Acquire() {
  if (descriptor_ >= 0) return Outcome::kAcquired;
  holderPid_ = 0;
  error_.clear();
  descriptor_ = open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (descriptor_ < 0) return Fail(SystemReason(errno));
  struct stat status {};
  if (fstat(descriptor_, &status) != 0) return Fail(SystemReason(errno));
  if (!S_ISREG(status.st_mode) || status.st_uid != geteuid())
    return Fail("not a regular file of this user");
  if (flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return Fail(SystemReason(errno));
    holderPid_ = ReadHolderPid();
    close(descriptor_);
    descriptor_ = -1;
    return Outcome::kHeldElsewhere;
  }
  WriteOwnPid();
  return Outcome::kAcquired;
}

SingleInstanceLock::Outcome SingleInstanceLock::Fail(const std::string& reason) {
  error_ = path_ + ": " + reason;
  if (descriptor_ >= 0) close(descriptor_);
  descriptor_ = -1;
  return Outcome::kFailed;
}

// Written over the old id and then cut to length, so that a reader finds one
// id or the other, never an empty file. Losing it (a full disk) only leaves a
// refused copy without the id to name.
void SingleInstanceLock::WriteOwnPid() const {
  const std::string text = std::to_string(getpid()) + "\n";
  if (pwrite(descriptor_, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()))
    (void)ftruncate(descriptor_, static_cast<off_t>(text.size()));
}

pid_t SingleInstanceLock::ReadHolderPid() const {
  for (int attempt = 0; attempt < kHolderPidReadTries; ++attempt) {
    char text[32] = {};
    const ssize_t length = pread(descriptor_, text, sizeof text - 1, 0);
    if (length > 0 && text[0] >= '1' && text[0] <= '9') {
      const long pid = std::strtol(text, nullptr, 10);
      if (pid > 0 && pid == static_cast<pid_t>(pid)) return static_cast<pid_t>(pid);
    }
    std::this_thread::sleep_for(kHolderPidReadPause);
  }
  return 0;
}

bool ClaimOnlyRunningCopy(SingleInstanceLock& lock, const std::string& program, const std::string& refusalLogPath) {
  switch (lock.Acquire()) {
    case SingleInstanceLock::Outcome::kAcquired:
      return true;
    case SingleInstanceLock::Outcome::kFailed:
      std::fprintf(stderr, "%s: cannot take the one-copy lock %s; running without it\n", program.c_str(),
                   lock.Error().c_str());
      return true;
    case SingleInstanceLock::Outcome::kHeldElsewhere:
      break;
  }
  const std::string holder =
      lock.HolderPid() > 0 ? "process " + std::to_string(lock.HolderPid()) : std::string("process id unknown");
  const std::string refusal = program + " already runs for this user (" + holder + "); this copy ends.";
  std::fprintf(stderr, "%s\n", refusal.c_str());
  if (!refusalLogPath.empty()) LogToFile("a+", refusalLogPath, "%s", refusal.c_str());
  return false;
}
