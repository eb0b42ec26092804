// The one-copy lock between real processes: a forked child holds it the way a
// running program does, and the test process plays the copy that comes second.
#include "common/base/SingleInstanceLock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "common/base/FileHelpers.h"
#include "testsupport/TestSupport.h"

extern char** environ;

namespace {

constexpr const char* kKind = "lock-test";

// A child process that takes the lock in `folder` and then waits until it is
// ended. With `startSleeper` it first starts a program of its own that
// outlives it (the updater starting the client).
class LockHolder {
 public:
  LockHolder(const std::string& folder, bool startSleeper = false) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      SingleInstanceLock lock(folder, kKind);
      char outcome = lock.Acquire() == SingleInstanceLock::Outcome::kAcquired ? 'y' : 'n';
      if (startSleeper) {
        char* const arguments[] = {const_cast<char*>("sleep"), const_cast<char*>("5"), nullptr};
        pid_t sleeper = 0;
        if (posix_spawn(&sleeper, "/bin/sleep", nullptr, nullptr, arguments, environ) != 0) outcome = 'n';
        if (write(ready[1], &sleeper, sizeof sleeper) != sizeof sleeper) _exit(1);
      }
      if (write(ready[1], &outcome, 1) != 1) _exit(1);
      for (;;) pause();
    }
    close(ready[1]);
    if (startSleeper && read(ready[0], &sleeper_, sizeof sleeper_) != sizeof sleeper_) sleeper_ = 0;
    char outcome = 'n';
    acquired_ = read(ready[0], &outcome, 1) == 1 && outcome == 'y';
    close(ready[0]);
  }
  ~LockHolder() {
    End();
    if (sleeper_ > 0) {
      kill(sleeper_, SIGKILL);
      waitpid(sleeper_, nullptr, 0);
    }
  }

  // Ends the holder the hard way: no destructor of its lock runs.
  void End() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  pid_t Pid() const { return pid_; }
  bool Acquired() const { return acquired_; }

 private:
  pid_t pid_ = -1;
  pid_t sleeper_ = 0;
  bool acquired_ = false;
};

TEST(SingleInstanceLock, ASecondCopyIsRefusedWithTheHoldersPidUntilTheHolderEnds) {
  ScratchFolder folder;
  LockHolder holder(folder.Path());
  ASSERT_TRUE(holder.Acquired());
  SingleInstanceLock second(folder.Path(), kKind);
  const std::string content = ReadWholeFile(second.Path());
  EXPECT_EQ(content, std::to_string(holder.Pid()) + "\n");

  EXPECT_EQ(second.Acquire(), SingleInstanceLock::Outcome::kHeldElsewhere);
  EXPECT_EQ(second.HolderPid(), holder.Pid());
  EXPECT_EQ(ReadWholeFile(second.Path()), content) << "a refused copy wrote into the lock file";

  holder.End();
  ASSERT_EQ(second.Acquire(), SingleInstanceLock::Outcome::kAcquired);
  EXPECT_EQ(ReadWholeFile(second.Path()), std::to_string(getpid()) + "\n");
  LockHolder third(folder.Path());
  EXPECT_FALSE(third.Acquired());
}

TEST(SingleInstanceLock, TheLockFileIsPerUserAndOwnerOnly) {
  ScratchFolder folder;
  SingleInstanceLock lock(folder.Path(), kKind);
  EXPECT_EQ(lock.Path(), folder.File(std::string(kKind) + "." + std::to_string(getuid()) + ".lock"));
  ASSERT_EQ(lock.Acquire(), SingleInstanceLock::Outcome::kAcquired);
  struct stat status {};
  ASSERT_EQ(stat(lock.Path().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(SingleInstanceLock, AProgramThatTheHolderStartsDoesNotKeepTheLock) {
  ScratchFolder folder;
  LockHolder holder(folder.Path(), true);
  ASSERT_TRUE(holder.Acquired());
  holder.End();
  SingleInstanceLock next(folder.Path(), kKind);
  EXPECT_EQ(next.Acquire(), SingleInstanceLock::Outcome::kAcquired);
}

TEST(SingleInstanceLock, APlaceWhereNoLockCanBeTakenGivesTheFileAndTheReason) {
  ScratchFolder folder;
  const std::string lockName = std::string(kKind) + "." + std::to_string(getuid()) + ".lock";
  const std::string elsewhere = folder.File("elsewhere");
  const struct {
    const char* name;
    std::string folder;
    void (*plant)(const std::string& lockPath, const std::string& elsewhere);
    const char* reason;
  } cases[] = {
      {"a missing folder", folder.File("missing"), nullptr, "No such file or directory"},
      {"a file in place of the folder", folder.File("plain"), nullptr, "Not a directory"},
      {"a symbolic link planted", folder.File("link"),
       [](const std::string& path, const std::string& target) { ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0); },
       "Too many levels of symbolic links"},
      {"a FIFO planted", folder.File("fifo"),
       [](const std::string& path, const std::string&) { ASSERT_EQ(mkfifo(path.c_str(), 0666), 0); },
       "not a regular file of this user"},
  };
  ASSERT_TRUE(WriteStrToFile("w", folder.File("plain"), "x"));
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    if (test.plant != nullptr) {
      ASSERT_EQ(mkdir(test.folder.c_str(), 0700), 0);
      test.plant(test.folder + "/" + lockName, elsewhere);
    }
    SingleInstanceLock lock(test.folder, kKind);
    EXPECT_EQ(lock.Acquire(), SingleInstanceLock::Outcome::kFailed);
    EXPECT_EQ(lock.Error(), lock.Path() + ": " + test.reason);
  }
  EXPECT_FALSE(FileExists(elsewhere)) << "the planted link was followed";
}

TEST(SingleInstanceLock, AFileOfAnotherUserIsNotOurs) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  ScratchFolder folder;
  SingleInstanceLock lock(folder.Path(), kKind);
  ASSERT_TRUE(WriteStrToFile("w", lock.Path(), "1\n"));
  ASSERT_EQ(chown(lock.Path().c_str(), 65534, 65534), 0);
  EXPECT_EQ(lock.Acquire(), SingleInstanceLock::Outcome::kFailed);
  EXPECT_EQ(lock.Error(), lock.Path() + ": not a regular file of this user");
}

TEST(ClaimOnlyRunningCopy, ASecondCopySaysWhoRunsOnStandardErrorAndInTheRefusalLog) {
  ScratchFolder folder;
  LockHolder holder(folder.Path());
  ASSERT_TRUE(holder.Acquired());
  SingleInstanceLock second(folder.Path(), kKind);
  const std::string expected = "Prog already runs for this user (process " + std::to_string(holder.Pid()) +
                               "); this copy ends.";

  testing::internal::CaptureStderr();
  EXPECT_FALSE(ClaimOnlyRunningCopy(second, "Prog", folder.File("startup.log")));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), expected + "\n");
  const std::string logged = ReadWholeFile(folder.File("startup.log"));
  EXPECT_EQ(CountOccurrences(logged, "  " + expected + "\n"), 1u) << logged;

  testing::internal::CaptureStderr();
  EXPECT_FALSE(ClaimOnlyRunningCopy(second, "Prog", ""));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), expected + "\n");
  EXPECT_EQ(ReadWholeFile(folder.File("startup.log")), logged);
}

TEST(ClaimOnlyRunningCopy, ALockThatCannotBeTakenLetsTheProgramRunAndSaysWhy) {
  ScratchFolder folder;
  SingleInstanceLock lock(folder.File("missing"), kKind);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(ClaimOnlyRunningCopy(lock, "Prog", folder.File("missing/startup.log")));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Prog: cannot take the one-copy lock " + lock.Path() + ": No such file or directory; running without it\n");
}

}  // namespace
