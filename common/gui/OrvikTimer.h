#pragma once
// A toolkit timer that calls a plain function with a context pointer on every
// tick. Main thread only.

#include <wx/timer.h>

class OrvikTimer : public wxTimer {
 public:
  using Callback = void (*)(void* context);

  OrvikTimer(Callback callback, void* context) : context_(context), callback_(callback) {}

  // Continuous ticks every `periodMs`; returns what the toolkit's start returns.
  bool Start(int periodMs) { return wxTimer::Start(periodMs, wxTIMER_CONTINUOUS); }
  void Notify() override { callback_(context_); }

 private:
  void* context_;  // not owned
  Callback callback_;
};
