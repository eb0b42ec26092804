#pragma once
// SIGINT, SIGTERM and SIGHUP ask a program to end the way it ends on its own,
// in order. A signal handler may do next to nothing safely, so the handler
// only notes the first of them; the thread that owns the program's end looks
// at Received() and runs that end itself. A further signal while the orderly
// end runs means that nobody will wait for it: the handler then ends the
// process at once, with 128 + the signal's number, as a shell reports a
// process that a signal ended.
//
// The signals are routed to one object at a time (a handler has no context of
// its own). They are taken even when they were ignored at start, as a
// background job of a shell ignores SIGINT: a program started that way still
// ends in order when told to.

#include <signal.h>

#include <atomic>

class TerminationSignals {
 public:
  // Called from the signal handler: must be async-signal-safe and not return.
  using EndFunction = void (*)(int status);
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  static constexpr int kEndedBySignalBase = 128;

  // `end` defaults to _exit (no unwinding, no flushing: neither is safe in a
  // handler). Tests pass one that returns.
  explicit TerminationSignals(EndFunction end = nullptr);
  // Gives the signals back to the handlers they had before Install.
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // Routes the three signals to this object. False when another object has
  // them already or the system refused a handler (then none is changed).
  bool Install();

  // What the handler does with a signal: the first is noted; any later one
  // ends the process through the end function.
  void Record(int signalNumber);
  // The first signal's number; 0 while none came.
  int Received() const { return received_.load(); }
  // Readable from the first signal on, so that the owning thread can sleep
  // on it instead of looking at Received() now and then; -1 when the system
  // gave no pipe.
  int NoticeDescriptor() const { return notice_[0]; }

 private:
  static void Handle(int signalNumber);
  void Restore();

  static std::atomic<TerminationSignals*> routed_;
  static_assert(std::atomic<int>::is_always_lock_free && std::atomic<TerminationSignals*>::is_always_lock_free,
                "the handler may only touch lock-free atomics");

  EndFunction end_;
  std::atomic<int> received_{0};
  int notice_[2] = {-1, -1};  // a pipe: the handler writes, the owner reads
  struct sigaction previous_[sizeof(kSignals) / sizeof(kSignals[0])] = {};
  bool installed_ = false;
};
