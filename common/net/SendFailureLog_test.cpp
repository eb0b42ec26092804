#include "common/net/SendFailureLog.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "common/base/FileHelpers.h"
#include "testsupport/TestSupport.h"

namespace {

constexpr const char* kGroupStart = "Network Error : UDPsend \n send failed: \n  \n Error ";

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A failure log on a clock the test moves, writing to a scratch log; notes
// the times at which the log grew.
class SendFailures : public ::testing::Test {
 protected:
  void Fail(int error = EPERM) {
    const int64_t before = GetFileSize(log_.c_str());
    failures_.Failed(error, log_);
    NoteGrowth(before);
  }
  void Succeed() {
    const int64_t before = GetFileSize(log_.c_str());
    failures_.Succeeded(log_);
    NoteGrowth(before);
  }
  void NoteGrowth(int64_t before) {
    if (GetFileSize(log_.c_str()) > before) writes_.push_back(now_);
  }
  std::string Log() const { return ReadWholeFile(log_); }

  int64_t now_ = 5000;
  ScratchFolder folder_;
  std::string log_ = folder_.File("main.log");
  SendFailureLog failures_{[this] { return now_; }};
  std::vector<int64_t> writes_;  // clock values at which the log grew
};

// A call's 17 sends a second into an outage: the first failure's report is
// written at once, in the usual form; the next after a second, then after 2,
// 4, 8 ... s, each with the count of what it leaves out.
TEST_F(SendFailures, ABurstIsReportedAtOnceThenAtDoublingSpacings) {
  const int64_t start = now_;
  for (; now_ < start + 70000; now_ += 60) Fail();
  ASSERT_EQ(writes_.size(), 7u);
  EXPECT_EQ(writes_[0], start);
  for (size_t i = 1; i < writes_.size(); ++i) {
    const int64_t spacing = int64_t{1000} << (i - 1);
    EXPECT_GE(writes_[i] - writes_[i - 1], spacing) << i;
    EXPECT_LT(writes_[i] - writes_[i - 1], spacing + 60) << i;
  }
  const std::string log = Log();
  EXPECT_EQ(log.rfind(std::string(kGroupStart) + "1: Operation not permitted The current local time is: ", 0), 0u)
      << log;
  EXPECT_EQ(Occurrences(log, kGroupStart), 7u);
  // Sends at 60 ... 960 ms were left out of the second report, at 1,020 ms.
  EXPECT_NE(log.find("  UDPsend : 16 more failed sends not logged; 18 in this burst of 1 s \n"), std::string::npos)
      << log;
}

// However long the outage, a report comes at least once an hour and no more
// often: three days write a few dozen.
TEST_F(SendFailures, SpacingsGrowToAnHourAndStayThere) {
  const int64_t start = now_;
  for (; now_ < start + int64_t{3} * 24 * 3600 * 1000; now_ += 10000) Fail();
  ASSERT_GT(writes_.size(), 70u);
  EXPECT_LT(writes_.size(), 90u);
  for (size_t i = writes_.size() - 60; i < writes_.size(); ++i)
    EXPECT_EQ(writes_[i] - writes_[i - 1], SendFailureLog::kLongestSpacingMs) << i;
}

// A send that goes out ends the burst: with a line that counts what the log
// was not told, when there is such a thing, at least a second after the last
// line; the next failure then starts a burst that is reported at once.
TEST_F(SendFailures, ASendThatGoesOutEndsTheBurst) {
  Fail();
  now_ += 100;
  Succeed();
  EXPECT_EQ(writes_.size(), 1u) << "nothing left out, nothing to add";

  now_ += 1000;
  Fail();
  for (int i = 0; i < 5; ++i) {
    now_ += 60;
    Fail();
  }
  now_ += 60;
  Succeed();
  EXPECT_EQ(writes_.size(), 2u) << "the closing line waits a second after the last line";
  now_ += 800;
  Succeed();
  ASSERT_EQ(writes_.size(), 3u);
  EXPECT_NE(Log().find("  UDPsend : sends go out again after 6 failed sends in 1 s, 5 of them not logged \n"),
            std::string::npos)
      << Log();

  now_ += 1000;
  Fail(ENETUNREACH);
  ASSERT_EQ(writes_.size(), 4u);
  EXPECT_NE(Log().find("Error 101: Network is unreachable The current local time is: "), std::string::npos);
}

// Failures that alternate with sends that go out, as on a lossy link, write
// no more than a line a second either.
TEST_F(SendFailures, AlternatingFailuresWriteAtMostOneLineASecond) {
  const int64_t start = now_;
  for (; now_ < start + 20000; now_ += 30) {
    Fail();
    now_ += 30;
    Succeed();
  }
  ASSERT_GE(writes_.size(), 10u);
  EXPECT_LE(writes_.size(), 21u);
  for (size_t i = 1; i < writes_.size(); ++i) EXPECT_GE(writes_[i] - writes_[i - 1], 1000) << i;
}

// The errors that reports always leave out neither write nor count.
TEST_F(SendFailures, UnreportedErrorsAreNotCounted) {
  for (int error : {EAGAIN, EINPROGRESS, ECONNRESET}) {
    for (int i = 0; i < 10; ++i) {
      Fail(error);
      now_ += 60;
    }
  }
  EXPECT_TRUE(writes_.empty());
  Fail();
  now_ += 1000;
  Fail();
  EXPECT_EQ(writes_.size(), 2u);
  EXPECT_EQ(Occurrences(Log(), "more failed sends"), 0u) << Log();
}

}  // namespace
