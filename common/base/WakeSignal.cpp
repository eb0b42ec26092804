#include "common/base/WakeSignal.h"

void WakeSignal::Notify() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pending_) return;  // the waiter has yet to see the last notice
    pending_ = true;
  }
  changed_.notify_one();
}

bool WakeSignal::WaitFor(std::chrono::microseconds longest) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto notified = [this] { return pending_; };
  // A timed wait adds its bound to the clock's now, which the largest bound
  // would overflow into the past: it would never sleep at all.
  if (longest == kNoDeadline) {
    changed_.wait(lock, notified);
    pending_ = false;
    return true;
  }
  const bool woken = changed_.wait_for(lock, longest, notified);
  pending_ = false;
  return woken;
}
