#include "agent/SeenRequestIVs.h"

bool SeenRequestIVs::Remember(const std::string& iv) {
  if (!seen_.insert(iv).second) return false;
  order_.push_back(iv);
  if (order_.size() > kCapacity) {
    seen_.erase(order_.front());
    order_.pop_front();
  }
  return true;
}

void SeenRequestIVs::Clear() {
  order_.clear();
  seen_.clear();
}
