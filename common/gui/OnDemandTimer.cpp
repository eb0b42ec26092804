#include "common/gui/OnDemandTimer.h"

OnDemandTimer::OnDemandTimer(Callback tick, PendingTest pending, void* context, int periodMs)
    : tick_(tick), pending_(pending), context_(context), periodMs_(periodMs) {}

void OnDemandTimer::Wake() {
  if (armed_.exchange(true)) return;
  CallAfter(&OnDemandTimer::StartTicking);
}

void OnDemandTimer::StartTicking() {
  if (IsRunning()) return;
  Start(periodMs_, wxTIMER_CONTINUOUS);
  Notify();
}

void OnDemandTimer::Notify() {
  if (!pending_(context_)) {
    armed_ = false;
    // Work queued after the test above found the timer still armed and woke
    // nobody: it is seen here.
    if (!pending_(context_)) {
      Stop();
      return;
    }
    armed_ = true;
  }
  tick_(context_);
}
