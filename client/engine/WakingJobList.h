#pragma once
// A locked job list whose every append wakes its consumer through a
// WorkSignal. Several lists may share one signal when one thread consumes
// them all. The signal must outlive the list.

#include <list>

#include "client/engine/WorkSignal.h"
#include "common/base/LockedJobList.h"

template <typename Record>
class WakingJobList {
 public:
  explicit WakingJobList(WorkSignal& consumer) : consumer_(consumer) {}
  WakingJobList(const WakingJobList&) = delete;
  WakingJobList& operator=(const WakingJobList&) = delete;

  // As LockedJobList::Push; the consumer is woken when the record is stored.
  bool Push(const Record& record) {
    if (!records_.Push(record)) return false;
    consumer_.Notify();
    return true;
  }
  std::list<Record> TakeAll() { return records_.TakeAll(); }

 private:
  WorkSignal& consumer_;
  LockedJobList<Record> records_;
};
