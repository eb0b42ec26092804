// The start of separate programs and the process list, tested together: a
// program that we start must show in the list while it runs and leave it,
// reaped, when it ends.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "common/base/DetachedProcess.h"
#include "common/base/FileHelpers.h"
#include "common/base/ProcessList.h"
#include "testsupport/TestSupport.h"

extern char** environ;

namespace {

bool WaitUntil(const std::function<bool()>& condition, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

// Zombie children of this test process.
int CountOwnZombies() {
  int count = 0;
  const std::string ownId = std::to_string(getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string stat = ReadWholeFile(entry.path().string() + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) continue;
    // After ")": " <state> <parent id> ..."
    const std::string rest = stat.substr(close + 2);
    if (rest[0] == 'Z' && rest.compare(2, ownId.size() + 1, ownId + " ") == 0) ++count;
  }
  return count;
}

// A copy of sleep under a name that no other process on this machine has.
class UniqueSleeper : public ::testing::Test {
 protected:
  void SetUp() override {
    static int instances = 0;
    name_ = "vistrel-sleeper-" + std::to_string(getpid()) + "-" + std::to_string(++instances);
    path_ = folder_.File(name_);
    std::filesystem::copy_file("/bin/sleep", path_);
    chmod(path_.c_str(), 0755);
  }

  ScratchFolder folder_;
  std::string name_;
  std::string path_;
};

TEST_F(UniqueSleeper, AStartedProgramRunsThenLeavesTheListReaped) {
  ASSERT_EQ(FindRunningProcess(name_), 0);
  ASSERT_EQ(StartDetachedProcess(path_, name_, "0.5"), 0);
  EXPECT_TRUE(WaitUntil([&] { return FindRunningProcess(name_) != 0; }, 2));
  EXPECT_TRUE(WaitUntil([&] { return FindRunningProcess(name_) == 0; }, 5));
  EXPECT_TRUE(WaitUntil([] { return CountOwnZombies() == 0; }, 2));
}

TEST_F(UniqueSleeper, NamesCompareExactlyOnTheExecutablesBaseName) {
  ASSERT_EQ(StartDetachedProcess(path_, "argument-zero-is-not-the-name", "2"), 0);
  ASSERT_TRUE(WaitUntil([&] { return FindRunningProcess(name_) != 0; }, 2));
  for (const std::string& other : {"VISTREL" + name_.substr(7), name_.substr(1),
                                   name_ + "x", path_, std::string("argument-zero-is-not-the-name"), std::string()})
    EXPECT_EQ(FindRunningProcess(other), 0) << other;
}

TEST_F(UniqueSleeper, TheRunningProcessIsNamedByItsId) {
  EXPECT_EQ(FindRunningProcess(name_), 0);
  pid_t child = 0;
  char* const arguments[] = {const_cast<char*>(name_.c_str()), const_cast<char*>("5"), nullptr};
  ASSERT_EQ(posix_spawn(&child, path_.c_str(), nullptr, nullptr, arguments, environ), 0);
  EXPECT_TRUE(WaitUntil([&] { return FindRunningProcess(name_) == child; }, 2));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(FindRunningProcess(name_), 0);
}

TEST_F(UniqueSleeper, AZombieDoesNotCount) {
  pid_t child = 0;
  char* const arguments[] = {const_cast<char*>(name_.c_str()), const_cast<char*>("0"), nullptr};
  ASSERT_EQ(posix_spawn(&child, path_.c_str(), nullptr, nullptr, arguments, environ), 0);
  // Not reaped yet: the child lingers as a zombie once it has ended.
  ASSERT_TRUE(WaitUntil([] { return CountOwnZombies() > 0; }, 5));
  EXPECT_EQ(FindRunningProcess(name_), 0);
  waitpid(child, nullptr, 0);
}

// The same program run by another user (as root: nobody's ids) is theirs, not
// ours; ours beside it still counts.
TEST_F(UniqueSleeper, AnotherUsersProcessDoesNotCount) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a program as another user";
  constexpr uid_t kNobody = 65534;
  ASSERT_EQ(chmod(folder_.Path().c_str(), 0755), 0);
  const pid_t foreign = fork();
  if (foreign == 0) {
    char* const arguments[] = {const_cast<char*>(name_.c_str()), const_cast<char*>("5"), nullptr};
    if (setgroups(0, nullptr) == 0 && setresgid(kNobody, kNobody, kNobody) == 0 &&
        setresuid(kNobody, kNobody, kNobody) == 0)
      execv(path_.c_str(), arguments);
    _exit(127);
  }
  ASSERT_GT(foreign, 0);
  const std::string foreignExecutable = "/proc/" + std::to_string(foreign) + "/exe";
  ASSERT_TRUE(WaitUntil([&] {
    std::error_code gone;
    return std::filesystem::read_symlink(foreignExecutable, gone).string() == path_;
  }, 2));
  EXPECT_EQ(FindRunningProcess(name_), 0);

  ASSERT_EQ(StartDetachedProcess(path_, name_, "1"), 0);
  EXPECT_TRUE(WaitUntil([&] { return FindRunningProcess(name_) != 0; }, 2));
  kill(foreign, SIGKILL);
  waitpid(foreign, nullptr, 0);
}

TEST(StartDetachedProcess, AMissingProgramGivesMinusOne) {
  ScratchFolder folder;
  EXPECT_EQ(StartDetachedProcess(folder.File("no-such-program"), "no-such-program", ""), -1);
}

TEST(StartDetachedProcess, TheChildInheritsOnlyTheStandardStreams) {
  ScratchFolder folder;
  const std::string script = folder.File("list-descriptors.sh");
  const std::string listing = folder.File("descriptors.txt");
  ASSERT_TRUE(WriteStrToFile("w", script,
                             "#!/bin/sh\nfor f in /proc/$$/fd/*; do echo \"${f##*/}\"; done > \"$1.part\"\n"
                             "mv \"$1.part\" \"$1\"\n"));
  chmod(script.c_str(), 0755);
  // A descriptor opened without close-on-exec, as a library might leave one.
  const int inheritable = dup2(open("/dev/null", O_RDONLY | O_CLOEXEC), 57);
  ASSERT_EQ(inheritable, 57);

  ASSERT_EQ(StartDetachedProcess(script, script, listing), 0);
  ASSERT_TRUE(WaitUntil([&] { return FileExists(listing); }, 5));
  close(inheritable);
  const std::string descriptors = "\n" + ReadWholeFile(listing);
  EXPECT_NE(descriptors.find("\n0\n"), std::string::npos) << descriptors;
  EXPECT_EQ(descriptors.find("\n57\n"), std::string::npos) << descriptors;
}

}  // namespace
