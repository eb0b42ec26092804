#include "common/base/StopSignal.h"

void StopSignal::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  stopped_.notify_all();
}

bool StopSignal::Stopped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stop_;
}

bool StopSignal::WaitFor(std::chrono::microseconds longest) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return stopped_.wait_for(lock, longest, [this] { return stop_; });
}

void StopSignal::Wait() const {
  std::unique_lock<std::mutex> lock(mutex_);
  stopped_.wait(lock, [this] { return stop_; });
}
