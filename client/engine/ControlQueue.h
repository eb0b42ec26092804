#pragma once
// The controller's control queue: signalling, bridge and local messages wait
// here for the manager pass. Each entry is dispatched once, on the first pass
// after its arrival, and then stays until it is 15 seconds old so that a repeat
// arriving within 4 seconds can be recognised and dropped.
//
// Appends may come from any thread (the host-registration worker delivers its
// result itself); the pass runs on the manager thread and releases the lock
// while it dispatches an entry, so a handler that blocks does not stop intake.
// The queue owns the data buffer of every entry it holds.

#include <ctime>
#include <functional>
#include <list>
#include <mutex>

#include "common/base/JobUnitContext.h"

// Signalling (2), bridge (3) and local (4) messages with a code from 100 to 200.
bool IsControlMessage(const job_unit_context& job);

// Local and bridge codes come only from internal posts (no sender address,
// port 0), the local players' reports only from the loopback address: nothing a
// network sender writes into a header makes its datagram a local job.
bool IsAllowedControlSource(const job_unit_context& job);

class ControlQueue {
 public:
  static constexpr int kRepeatWindowSeconds = 4;
  static constexpr int kMaximumAgeSeconds = 15;

  enum class Intake { kQueued, kRepeat, kRefused };

  ControlQueue() = default;
  ~ControlQueue();
  ControlQueue(const ControlQueue&) = delete;
  ControlQueue& operator=(const ControlQueue&) = delete;

  // Takes over the control message `job` (its `created` time already set):
  // queued, or dropped as a repeat or as coming from a source not allowed for
  // its code, in which case its buffer is freed at once.
  Intake Add(const job_unit_context& job);

  // One manager pass at `now`: removes entries 15 or more seconds old, hands
  // every entry not yet handled to `dispatch` (without the lock held) and marks
  // it handled.
  void RunPass(time_t now, const std::function<void(job_unit_context&)>& dispatch);

  size_t Size();

 private:
  bool HoldsRepeatOf(const job_unit_context& job) const;

  std::mutex mutex_;
  std::list<job_unit_context> entries_;
};
