#include "client/engine/WorkSignal.h"

void WorkSignal::Notify() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ = true;
  }
  arrived_.notify_one();
}

bool WorkSignal::WaitFor(std::chrono::microseconds longest) {
  std::unique_lock<std::mutex> lock(mutex_);
  const bool notified = arrived_.wait_for(lock, longest, [this] { return pending_; });
  pending_ = false;
  return notified;
}
