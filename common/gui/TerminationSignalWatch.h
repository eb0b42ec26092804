#pragma once
// Brings a termination signal onto the main thread, where a program's orderly
// end begins: a timer looks at the noted signals every tick and, on the first
// one, calls the program's callback once. A second signal does not wait for
// the timer: it ends the process from the handler (TerminationSignals).

#include <memory>

#include "common/base/TerminationSignals.h"

class OrvikTimer;

class TerminationSignalWatch {
 public:
  using Callback = void (*)(void* context, int signalNumber);
  static constexpr int kPeriodMs = 100;

  TerminationSignalWatch(Callback callback, void* context, TerminationSignals::EndFunction end = nullptr);
  ~TerminationSignalWatch();
  TerminationSignalWatch(const TerminationSignalWatch&) = delete;
  TerminationSignalWatch& operator=(const TerminationSignalWatch&) = delete;

  // Takes the signals and starts the timer; false when either failed.
  // Main thread only.
  bool Start();
  // One tick: the callback runs on the first tick that finds a signal.
  void Poll();

 private:
  static void OnTick(void* watch);

  TerminationSignals signals_;
  std::unique_ptr<OrvikTimer> timer_;
  Callback callback_;
  void* context_;  // not owned
  bool called_ = false;
};
