#include "agent/ExclusiveTaskSlot.h"

ExclusiveTaskSlot::Hold& ExclusiveTaskSlot::Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    Release();
    taken_ = other.taken_;
    other.taken_ = nullptr;
  }
  return *this;
}

void ExclusiveTaskSlot::Hold::Release() {
  if (taken_ != nullptr) taken_->store(false);
  taken_ = nullptr;
}

ExclusiveTaskSlot::Hold ExclusiveTaskSlot::TryTake() {
  bool expected = false;
  if (!taken_.compare_exchange_strong(expected, true)) return Hold();
  return Hold(&taken_);
}
