#pragma once
// Brings a termination signal onto the main thread, where a program's orderly
// end begins: the event loop watches the signals' notice descriptor and, on
// the first signal, calls the program's callback once; the main thread has no
// tick to wake for meanwhile. Without a notice descriptor a timer looks at
// the noted signals every tick instead. A second signal does not wait for the
// main thread: it ends the process from the handler (TerminationSignals).

#include <wx/evtloopsrc.h>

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

  // Takes the signals and starts watching them; false when either failed.
  // Main thread only.
  bool Start();
  // One tick: the callback runs on the first tick that finds a signal.
  void Poll();

 private:
  // The event loop's side of the notice descriptor.
  class NoticeHandler : public wxEventLoopSourceHandler {
   public:
    explicit NoticeHandler(TerminationSignalWatch& watch) : watch_(watch) {}
    void OnReadWaiting() override;
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override {}

   private:
    TerminationSignalWatch& watch_;
  };

  static void OnTick(void* watch);
  // True when the event loop watches the notice descriptor.
  bool WatchNotices();

  TerminationSignals signals_;
  std::unique_ptr<OrvikTimer> timer_;
  NoticeHandler noticeHandler_{*this};
  std::unique_ptr<wxEventLoopSource> noticeSource_;
  Callback callback_;
  void* context_;  // not owned
  bool called_ = false;
};
