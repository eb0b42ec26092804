#include "client/engine/ControlQueue.h"

#include <algorithm>
#include <cstdlib>

#include "agent/LocalOnlyCodes.h"
#include "common/base/Log.h"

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

size_t EntryBytes(const job_unit_context& job) { return job.length + ControlQueue::kEntryOverheadBytes; }

}  // namespace

bool IsControlMessage(const job_unit_context& job) {
  return InRange(job.message_code, 100, 200) && InRange(job.datatype, kSignallingDatatype, kLocalDatatype);
}

bool IsAllowedControlSource(const job_unit_context& job) {
  const int code = job.message_code;
  if (IsInternalOnlyCode(code)) return IsInternalPost(job);
  if (code == kLocalPlayerReport || code == kLocalPlayerDeleteRegistration) return job.Str == "127.0.0.1";
  return true;
}

ControlQueue::~ControlQueue() {
  for (job_unit_context& entry : entries_) FreeBuffer(entry);
}

void ControlQueue::LogDropsTo(const std::string& logPath) {
  std::lock_guard<std::mutex> lock(mutex_);
  logPath_ = logPath;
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
  if (!MakeRoom(job)) {
    ReportDrop(job, job.created);
    std::free(job.data_buffer);
    return Intake::kFull;
  }
  Append(job);
  return Intake::kQueued;
}

bool ControlQueue::Exceeds(const job_unit_context& job) const {
  const size_t bytes = EntryBytes(job);
  if (all_.entries + 1 > kMaxEntries || all_.bytes + bytes > kMaxBytes) return true;
  return !IsInternalPost(job) &&
         (network_.entries + 1 > kMaxNetworkEntries || network_.bytes + bytes > kMaxNetworkBytes);
}

bool ControlQueue::MakeRoom(const job_unit_context& job) {
  const bool network = !IsInternalPost(job);
  if (EntryBytes(job) > (network ? kMaxNetworkBytes : kMaxBytes)) return false;
  while (Exceeds(job)) {
    Entry victim = OldestDroppable(network);
    if (victim == entries_.end()) return false;
    ReportDrop(*victim, job.created);
    Remove(victim);
  }
  return true;
}

// The oldest network entry; for an internal post, when no network entry is
// left, the oldest internal entry already dispatched (it only still serves the
// repeat rule). The entry being dispatched is never one.
ControlQueue::Entry ControlQueue::OldestDroppable(bool network) {
  auto droppable = [this](const job_unit_context& entry, bool internalToo) {
    if (&entry == dispatching_) return false;
    return !IsInternalPost(entry) || (internalToo && entry.handled);
  };
  Entry victim = std::find_if(entries_.begin(), entries_.end(),
                              [&](const job_unit_context& entry) { return droppable(entry, false); });
  if (victim != entries_.end() || network) return victim;
  return std::find_if(entries_.begin(), entries_.end(),
                      [&](const job_unit_context& entry) { return droppable(entry, true); });
}

void ControlQueue::Append(const job_unit_context& job) {
  entries_.push_back(job);
  all_.entries += 1;
  all_.bytes += EntryBytes(job);
  if (IsInternalPost(job)) return;
  network_.entries += 1;
  network_.bytes += EntryBytes(job);
}

ControlQueue::Entry ControlQueue::Remove(Entry entry) {
  all_.entries -= 1;
  all_.bytes -= EntryBytes(*entry);
  if (!IsInternalPost(*entry)) {
    network_.entries -= 1;
    network_.bytes -= EntryBytes(*entry);
  }
  FreeBuffer(*entry);
  return entries_.erase(entry);
}

void ControlQueue::ReportDrop(const job_unit_context& dropped, int64_t now) {
  if (!drops_.Count(now) || logPath_.empty()) return;
  LogToFile("a+", logPath_,
            " [WARNING] control queue full: dropping messages, the oldest from the network first (first dropped: "
            "code %u from %s:%u); %llu dropped in the burst before ",
            dropped.message_code, dropped.Str.c_str(), dropped.remote_port,
            static_cast<unsigned long long>(drops_.PreviousBurstSize()));
}

bool ControlQueue::HoldsRepeatOf(const job_unit_context& job) const {
  // Bridge messages carry no message text, so two of them with the same code
  // are repeats whatever their bodies. A peer repeats a message from where it
  // is and for the same session: a look-alike from elsewhere is no repeat and
  // must not hide the real one.
  return std::any_of(entries_.begin(), entries_.end(), [&job](const job_unit_context& entry) {
    const bool sameOrigin = IsInternalPost(job) || (entry.Str == job.Str && entry.remote_port == job.remote_port &&
                                                    entry.session_ssrc == job.session_ssrc);
    return entry.message_code == job.message_code && entry.datatype == job.datatype &&
           entry.message_text == job.message_text && entry.Sender_ID == job.Sender_ID && sameOrigin &&
           job.created - entry.created < kRepeatWindowSeconds;
  });
}

void ControlQueue::RunPass(time_t now, const std::function<void(job_unit_context&)>& dispatch) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (auto entry = entries_.begin(); entry != entries_.end();) {
    if (now - entry->created >= kMaximumAgeSeconds) {
      entry = Remove(entry);
      continue;
    }
    if (!entry->handled) {
      // Appends only add at the end and never drop the entry being
      // dispatched, so it stays put while the lock is released.
      dispatching_ = &*entry;
      lock.unlock();
      dispatch(*entry);
      lock.lock();
      entry->handled = true;
      dispatching_ = nullptr;
    }
    ++entry;
  }
}

void ControlQueue::NextDue(PassSchedule& schedule, time_t now) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const job_unit_context& entry : entries_) schedule.DueAtSecond(entry.created + kMaximumAgeSeconds, now);
}

size_t ControlQueue::Size() {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}
