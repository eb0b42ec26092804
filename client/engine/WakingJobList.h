#pragma once
// A locked job list whose every append wakes its consumer through a
// WakeSignal. Several lists may share one signal when one thread consumes
// them all. The signal must outlive the list.

#include <list>

#include "common/base/WakeSignal.h"
#include "common/base/LockedJobList.h"

template <typename Record>
class WakingJobList {
 public:
  explicit WakingJobList(WakeSignal& consumer) : consumer_(consumer) {}
  WakingJobList(WakeSignal& consumer, typename LockedJobList<Record>::DropOldest limit)
      : consumer_(consumer), records_(limit) {}
  WakingJobList(const WakingJobList&) = delete;
  WakingJobList& operator=(const WakingJobList&) = delete;

  // As LockedJobList::Push; the consumer is woken when the record is stored.
  bool Push(const Record& record) {
    if (!records_.Push(record)) return false;
    consumer_.Notify();
    return true;
  }
  std::list<Record> TakeAll() { return records_.TakeAll(); }
  uint64_t Dropped() const { return records_.Dropped(); }

 private:
  WakeSignal& consumer_;
  LockedJobList<Record> records_;
};
