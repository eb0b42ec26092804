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
//
// The queue is bounded by entries and bytes. Messages from the network may take
// only a share of it, and when room runs out the oldest network entries go
// first; internal posts and bridge requests keep the rest. Drops are logged
// once per burst.

#include <ctime>
#include <functional>
#include <list>
#include <mutex>
#include <string>

#include "common/base/DropBurst.h"
#include "common/base/JobUnitContext.h"
#include "common/base/PassSchedule.h"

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

  // A call exchanges a few control messages a second, of at most a few
  // kilobytes each; over the 15 s an entry stays that is under a hundred
  // entries and well under a megabyte. The network share leaves room for
  // about 120 datagrams of the largest size (35,000 bytes).
  static constexpr size_t kMaxNetworkEntries = 512;
  static constexpr size_t kMaxNetworkBytes = 4u << 20;
  static constexpr size_t kMaxEntries = 1024;
  static constexpr size_t kMaxBytes = 8u << 20;
  // What an entry costs beside its payload: the record, its list node and texts.
  static constexpr size_t kEntryOverheadBytes = 256;

  // kFull: no room even after dropping older network entries.
  enum class Intake { kQueued, kRepeat, kRefused, kFull };

  ControlQueue() = default;
  ~ControlQueue();
  ControlQueue(const ControlQueue&) = delete;
  ControlQueue& operator=(const ControlQueue&) = delete;

  // Where the drops of a full queue are reported (nowhere until set).
  void LogDropsTo(const std::string& logPath);

  // Takes over the control message `job` (its `created` time already set):
  // queued, or dropped as a repeat, as coming from a source not allowed for its
  // code, or for want of room, in which case its buffer is freed at once. To
  // make room, the oldest network entries are dropped, and for an internal post
  // also the oldest internal entries already dispatched.
  Intake Add(const job_unit_context& job);

  // One manager pass at `now`: removes entries 15 or more seconds old, hands
  // every entry not yet handled to `dispatch` (without the lock held) and marks
  // it handled.
  void RunPass(time_t now, const std::function<void(job_unit_context&)>& dispatch);

  // The pass that removes the oldest entry falls due when it is 15 seconds
  // old (`now` on the clock of the entries' created times).
  void NextDue(PassSchedule& schedule, time_t now);

  size_t Size();

 private:
  struct Usage {
    size_t entries = 0;
    size_t bytes = 0;
  };
  using Entry = std::list<job_unit_context>::iterator;

  bool HoldsRepeatOf(const job_unit_context& job) const;
  bool MakeRoom(const job_unit_context& job);
  bool Exceeds(const job_unit_context& job) const;
  Entry OldestDroppable(bool network);
  void Append(const job_unit_context& job);
  Entry Remove(Entry entry);
  void ReportDrop(const job_unit_context& dropped, int64_t now);

  std::mutex mutex_;
  std::list<job_unit_context> entries_;
  const job_unit_context* dispatching_ = nullptr;  // never dropped
  Usage all_;
  Usage network_;
  std::string logPath_;
  DropBurst drops_;
};
