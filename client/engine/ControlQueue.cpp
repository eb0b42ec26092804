#include "client/engine/ControlQueue.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr uint8_t kSignallingDatatype = 2;
constexpr uint8_t kLocalDatatype = 4;

// Polled or reporting codes whose every arrival counts.
constexpr int kCodesNeverRepeats[] = {102, 103, 114, 119, 143, 167, 173, 174, 177, 178, 179, 182, 183, 184};

constexpr int kLocalPlayerReport = 173;
constexpr int kLocalPlayerDeleteRegistration = 174;

bool InRange(int value, int low, int high) { return value >= low && value <= high; }

bool IsInternalOnlyCode(int code) { return InRange(code, 101, 119) || InRange(code, 175, 188); }

bool NeverRepeats(int code) {
  return std::find(std::begin(kCodesNeverRepeats), std::end(kCodesNeverRepeats), code) != std::end(kCodesNeverRepeats);
}

void FreeBuffer(job_unit_context& job) {
  std::free(job.data_buffer);
  job.data_buffer = nullptr;
}

}  // namespace

bool IsControlMessage(const job_unit_context& job) {
  return InRange(job.message_code, 100, 200) && InRange(job.datatype, kSignallingDatatype, kLocalDatatype);
}

bool IsAllowedControlSource(const job_unit_context& job) {
  const int code = job.message_code;
  if (IsInternalOnlyCode(code)) return job.Str.empty() && job.remote_port == 0;
  if (code == kLocalPlayerReport || code == kLocalPlayerDeleteRegistration) return job.Str == "127.0.0.1";
  return true;
}

ControlQueue::~ControlQueue() {
  for (job_unit_context& entry : entries_) FreeBuffer(entry);
}

ControlQueue::Intake ControlQueue::Add(const job_unit_context& job) {
  if (!IsAllowedControlSource(job)) {
    std::free(job.data_buffer);
    return Intake::kRefused;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (!NeverRepeats(job.message_code) && HoldsRepeatOf(job)) {
    std::free(job.data_buffer);
    return Intake::kRepeat;
  }
  entries_.push_back(job);
  return Intake::kQueued;
}

bool ControlQueue::HoldsRepeatOf(const job_unit_context& job) const {
  // Bridge messages carry no message text, so two of them with the same code
  // are repeats whatever their bodies.
  return std::any_of(entries_.begin(), entries_.end(), [&job](const job_unit_context& entry) {
    return entry.message_code == job.message_code && entry.datatype == job.datatype &&
           entry.message_text == job.message_text && entry.Sender_ID == job.Sender_ID &&
           job.created - entry.created < kRepeatWindowSeconds;
  });
}

void ControlQueue::RunPass(time_t now, const std::function<void(job_unit_context&)>& dispatch) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (auto entry = entries_.begin(); entry != entries_.end();) {
    if (now - entry->created >= kMaximumAgeSeconds) {
      FreeBuffer(*entry);
      entry = entries_.erase(entry);
      continue;
    }
    if (!entry->handled) {
      // Appends only add at the end and only this pass removes, so the entry
      // stays put while the lock is released.
      lock.unlock();
      dispatch(*entry);
      entry->handled = true;
      lock.lock();
    }
    ++entry;
  }
}

size_t ControlQueue::Size() {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}
