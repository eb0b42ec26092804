#include "common/gui/TerminationSignalWatch.h"

#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

#include <csignal>
#include <vector>

namespace {

std::vector<int> endStatuses;
void NoteEnd(int status) { endStatuses.push_back(status); }

// The program's side: notes each call and leaves the event loop.
struct Program {
  std::vector<int> signals;
  wxEventLoopBase* loop = nullptr;

  static void OnSignal(void* program, int signalNumber) {
    auto* self = static_cast<Program*>(program);
    self->signals.push_back(signalNumber);
    self->loop->Exit();
  }
};

// Runs the toolkit's event loop until the program's callback ends it, or 3 s.
void RunEventLoop(Program& program) {
  wxGUIEventLoop loop;
  wxEventLoopActivator active(&loop);
  program.loop = &loop;
  wxTimer giveUp;
  giveUp.Bind(wxEVT_TIMER, [&loop](wxTimerEvent&) { loop.Exit(); });
  giveUp.StartOnce(3000);
  loop.Run();
}

TEST(TerminationSignalWatch, TheFirstSignalReachesTheProgramOnTheEventLoopOnce) {
  endStatuses.clear();
  Program program;
  TerminationSignalWatch watch(&Program::OnSignal, &program, &NoteEnd);
  ASSERT_TRUE(watch.Start());
  // Noted before the loop runs, as during a program's start.
  std::raise(SIGTERM);
  EXPECT_TRUE(program.signals.empty());
  RunEventLoop(program);
  EXPECT_EQ(program.signals, std::vector<int>{SIGTERM});

  // A second signal is the handler's: the program is not called again.
  std::raise(SIGINT);
  EXPECT_EQ(endStatuses, std::vector<int>{128 + SIGINT});
  watch.Poll();
  EXPECT_EQ(program.signals, std::vector<int>{SIGTERM});
}

TEST(TerminationSignalWatch, WithoutASignalTheTicksCallNothing) {
  Program program;
  TerminationSignalWatch watch(&Program::OnSignal, &program, &NoteEnd);
  ASSERT_TRUE(watch.Start());
  for (int tick = 0; tick < 3; ++tick) watch.Poll();
  EXPECT_TRUE(program.signals.empty());
}

}  // namespace
