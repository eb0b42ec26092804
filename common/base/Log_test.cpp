#include "common/base/Log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "testsupport/TestSupport.h"

namespace {

// "2019.03.07.14.05.09": four digits, then five dot-separated pairs.
bool IsTimeStamp(const std::string& text) {
  if (text.size() != 19) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool dot = i == 4 || (i > 4 && (i - 4) % 3 == 0);
    if (dot ? text[i] != '.' : !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

// Splits a log file into its entries' stamps and texts.
void ExpectEntry(const std::string& line, const std::string& text) {
  EXPECT_TRUE(IsTimeStamp(line.substr(0, 19))) << line;
  EXPECT_EQ(line.substr(19), "  " + text) << line;
}

TEST(LogToFile, WritesStampTwoBlanksTextAndNewline) {
  ScratchFolder folder;
  const std::string path = folder.File("a.log");
  EXPECT_EQ(LogToFile("a+", path, "value=%d %s", 42, "x"), 10);
  EXPECT_EQ(LogToFile("a+", path, "second\n"), 7);
  const std::string content = ReadWholeFile(path);
  const auto firstEnd = content.find('\n');
  ASSERT_NE(firstEnd, std::string::npos);
  ExpectEntry(content.substr(0, firstEnd), "value=42 x");
  ExpectEntry(content.substr(firstEnd + 1, content.size() - firstEnd - 3), "second");
  EXPECT_EQ(content.substr(content.size() - 2), "\n\n");
}

TEST(LogToFile, ModeWStartsTheFileAnew) {
  ScratchFolder folder;
  const std::string path = folder.File("a.log");
  LogToFile("a+", path, "old");
  LogToFile("w", path, "new");
  EXPECT_EQ(ReadWholeFile(path).find("old"), std::string::npos);
}

TEST(LogToFile, UnopenablePathsReturnMinusOneAndCreateNothing) {
  ScratchFolder folder;
  EXPECT_EQ(LogToFile("a+", "", "x"), -1);
  EXPECT_EQ(LogToFile("a+", folder.File("missing/a.log"), "x"), -1);
  EXPECT_EQ(LogToFileRaw("a+", nullptr, "x"), -1);
}

TEST(LogToFile, CreatesOwnerOnlyFilesAndFollowsNoSymbolicLink) {
  ScratchFolder folder;
  const std::string path = folder.File("a.log");
  ASSERT_GT(LogToFile("w", path, "x"), 0);
  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  const std::string target = folder.File("target");
  ASSERT_GT(LogToFileRaw("a+", target.c_str(), "kept"), 0);
  const std::string planted = folder.File("planted.log");
  ASSERT_EQ(symlink(target.c_str(), planted.c_str()), 0);
  for (const char* mode : {"w", "a+"}) {
    EXPECT_EQ(LogToFile(mode, planted, "entry"), -1) << mode;
    EXPECT_EQ(ReadWholeFile(target), "kept") << mode;
  }
}

// A FIFO planted in a log's place would block the open ("w") or, once its pipe
// filled, every logging thread ("a+"): the line is lost instead, at once.
TEST(LogToFile, LosesTheLineRatherThanWriteToAFifo) {
  ScratchFolder folder;
  const std::string fifo = folder.File("vistrel.0.log");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  for (const char* mode : {"w", "a+", "a"}) EXPECT_EQ(LogToFile(mode, fifo, "entry"), -1) << mode;
}

// Only root can plant another user's file to try it.
TEST(LogToFile, LeavesAFileOfAnotherUserUntouched) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  ScratchFolder folder;
  const std::string path = folder.File("vistrel.0.log");
  ASSERT_GT(LogToFileRaw("a+", path.c_str(), "theirs"), 0);
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  for (const char* mode : {"w", "a+"}) {
    EXPECT_EQ(LogToFile(mode, path, "entry"), -1) << mode;
    EXPECT_EQ(ReadWholeFile(path), "theirs") << mode;
  }
}

TEST(LogToFileRaw, WritesTheTextAlone) {
  ScratchFolder folder;
  const std::string path = folder.File("raw.log");
  EXPECT_EQ(LogToFileRaw("a+", path.c_str(), "%s|", "ab"), 3);
  EXPECT_EQ(ReadWholeFile(path), "ab|");
}

TEST(GetTimeStamp, HasTheLogFormat) { EXPECT_TRUE(IsTimeStamp(GetTimeStamp())); }

TEST(ReportSystemError, WritesNothingWhenErrnoIsZero) {
  ScratchFolder folder;
  errno = 0;
  EXPECT_EQ(ReportSystemError("what", "detail", "extra", folder.File("e.log").c_str()), 0);
  EXPECT_EQ(ReadWholeFile(folder.File("e.log")), "");
}

TEST(ReportSystemError, ReportsErrnoToTheLogAndClearsIt) {
  ScratchFolder folder;
  errno = ENOENT;
  EXPECT_EQ(ReportSystemError("what", "detail", "extra", folder.File("e.log").c_str()), ENOENT);
  EXPECT_EQ(errno, 0);
  const std::string content = ReadWholeFile(folder.File("e.log"));
  EXPECT_EQ(content.rfind("Error : what  detail  extra \n Details: 2: No such file or directory The current local time is: ", 0), 0u)
      << content;
  EXPECT_EQ(content.back(), '\n');  // ctime's own newline
}

TEST(ReportSystemError, WithoutLogPathPrintsToStandardOutput) {
  testing::internal::CaptureStdout();
  errno = EACCES;
  EXPECT_EQ(ReportSystemError("w", "d", "e", nullptr), EACCES);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed.rfind("Error : w \n d \n e \n Details: 13: Permission denied The current local time is: ", 0), 0u)
      << printed;
}

}  // namespace
