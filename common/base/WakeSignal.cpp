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
  const bool notified = changed_.wait_for(lock, longest, [this] { return pending_; });
  pending_ = false;
  return notified;
}
