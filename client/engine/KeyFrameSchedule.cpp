#include "client/engine/KeyFrameSchedule.h"

void KeyFrameSchedule::CallStarted(int64_t nowMs) {
  dueNow_ = true;
  secondDueMs_.reset();
  lastHeardMs_ = nowMs;
}

void KeyFrameSchedule::PartnerHeard(int64_t nowMs) {
  if (lastHeardMs_ && nowMs - *lastHeardMs_ >= kSilenceMs) {
    dueNow_ = true;
    secondDueMs_ = nowMs + kSecondKeyFrameAfterMs;
  }
  lastHeardMs_ = nowMs;
}

bool KeyFrameSchedule::TakeDue(int64_t nowMs) {
  if (secondDueMs_ && nowMs >= *secondDueMs_) {
    secondDueMs_.reset();
    dueNow_ = true;
  }
  const bool due = dueNow_;
  dueNow_ = false;
  return due;
}
