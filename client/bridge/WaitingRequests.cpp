#include "client/bridge/WaitingRequests.h"

WaitingRequests::Slot WaitingRequests::TryTake(unsigned code) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (code >= perCode_.size() || total_ >= kMaxWaiting || perCode_[code] >= kMaxWaitingPerCode)
    return Slot(nullptr, code);
  ++total_;
  ++perCode_[code];
  return Slot(this, code);
}

int WaitingRequests::Waiting() {
  std::lock_guard<std::mutex> lock(mutex_);
  return total_;
}

void WaitingRequests::Release(unsigned code) {
  std::lock_guard<std::mutex> lock(mutex_);
  --total_;
  --perCode_[code];
}

WaitingRequests& ProcessWaitingRequests() {
  static WaitingRequests waiting;
  return waiting;
}
