#include "client/engine/HiddenScreens.h"

void HiddenScreens::SetHidden(uint32_t senderId, bool hidden) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (hidden)
    hidden_.insert(senderId);
  else
    hidden_.erase(senderId);
}

bool HiddenScreens::IsHidden(uint32_t senderId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hidden_.count(senderId) != 0;
}
