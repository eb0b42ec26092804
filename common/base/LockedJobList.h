#pragma once
// A list of message records that producers append to from any thread and one
// consumer takes whole. The lock is held only for the append or the take. The
// list owns the data buffers of the records it holds: what nobody took is
// freed with the list.

#include <cstdlib>
#include <list>
#include <mutex>

template <typename Record>
class LockedJobList {
 public:
  LockedJobList() = default;
  ~LockedJobList() {
    for (Record& record : records_) std::free(record.data_buffer);
  }
  LockedJobList(const LockedJobList&) = delete;
  LockedJobList& operator=(const LockedJobList&) = delete;

  // Appends a copy; the list takes over the data buffer. When the record
  // cannot be stored its buffer is freed and the result is false.
  bool Push(const Record& record) {
    try {
      std::lock_guard<std::mutex> lock(mutex_);
      records_.push_back(record);
      return true;
    } catch (...) {
      std::free(record.data_buffer);
      return false;
    }
  }

  // Every record in arrival order; the caller now owns their buffers.
  std::list<Record> TakeAll() {
    std::list<Record> taken;
    std::lock_guard<std::mutex> lock(mutex_);
    taken.swap(records_);
    return taken;
  }

 private:
  std::mutex mutex_;
  std::list<Record> records_;
};
