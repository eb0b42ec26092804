#include "common/base/TerminationSignals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <vector>

namespace {

// What the end function was asked for; the test's end function returns.
std::vector<int> endStatuses;
void NoteEnd(int status) { endStatuses.push_back(status); }

class TerminationSignalsTest : public testing::Test {
 protected:
  void SetUp() override { endStatuses.clear(); }
};

TEST_F(TerminationSignalsTest, TheFirstSignalIsNotedAndALaterOneEndsWithItsOwnNumber) {
  struct Case {
    int first;
    int second;
  };
  for (const Case& c : {Case{SIGINT, SIGTERM}, Case{SIGTERM, SIGTERM}, Case{SIGHUP, SIGINT}}) {
    SCOPED_TRACE(c.first);
    endStatuses.clear();
    TerminationSignals signals(&NoteEnd);
    EXPECT_EQ(signals.Received(), 0);
    signals.Record(c.first);
    EXPECT_EQ(signals.Received(), c.first);
    EXPECT_TRUE(endStatuses.empty());
    signals.Record(c.second);
    signals.Record(c.second);
    // The first signal stays the one the orderly end was asked for.
    EXPECT_EQ(signals.Received(), c.first);
    EXPECT_EQ(endStatuses, std::vector<int>(2, 128 + c.second));
  }
}

// The owner sleeps on the descriptor: it must turn readable with the first
// signal and not before.
TEST_F(TerminationSignalsTest, TheNoticeDescriptorTurnsReadableWithTheFirstSignal) {
  TerminationSignals signals(&NoteEnd);
  ASSERT_TRUE(signals.Install());
  const auto readable = [&signals] {
    pollfd watched{signals.NoticeDescriptor(), POLLIN, 0};
    return poll(&watched, 1, 0) == 1;
  };
  ASSERT_GE(signals.NoticeDescriptor(), 0);
  EXPECT_FALSE(readable());
  std::raise(SIGTERM);
  EXPECT_TRUE(readable());
}

TEST_F(TerminationSignalsTest, RealSignalsReachTheInstalledObject) {
  TerminationSignals signals(&NoteEnd);
  ASSERT_TRUE(signals.Install());
  std::raise(SIGHUP);
  EXPECT_EQ(signals.Received(), SIGHUP);
  EXPECT_TRUE(endStatuses.empty());
  std::raise(SIGTERM);
  std::raise(SIGINT);
  EXPECT_EQ(endStatuses, (std::vector<int>{128 + SIGTERM, 128 + SIGINT}));
}

TEST_F(TerminationSignalsTest, OneObjectAtATimeAndTheEarlierHandlersComeBack) {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before = {};
  ASSERT_EQ(sigaction(SIGHUP, &ignore, &before), 0);
  {
    TerminationSignals first(&NoteEnd);
    TerminationSignals second(&NoteEnd);
    ASSERT_TRUE(first.Install());
    EXPECT_FALSE(second.Install());
    // The signal ignored at start is taken all the same.
    std::raise(SIGHUP);
    EXPECT_EQ(first.Received(), SIGHUP);
    EXPECT_EQ(second.Received(), 0);
  }
  struct sigaction after = {};
  ASSERT_EQ(sigaction(SIGHUP, &before, &after), 0);
  EXPECT_EQ(after.sa_handler, SIG_IGN);

  // Once the first is gone another may take the signals.
  TerminationSignals next(&NoteEnd);
  EXPECT_TRUE(next.Install());
}

TEST(TerminationSignalsDeathTest, ASecondSignalEndsTheProcessAtOnce) {
  EXPECT_EXIT(
      {
        TerminationSignals signals;
        signals.Install();
        std::raise(SIGINT);
        std::raise(SIGTERM);
        _exit(0);  // not reached when the second signal ended the process
      },
      testing::ExitedWithCode(128 + SIGTERM), "");
}

}  // namespace
