#pragma once
// A list of message records that producers append to from any thread and one
// consumer takes whole. The lock is held only for the append or the take. The
// list owns the data buffers of the records it holds: what nobody took is
// freed with the list.
//
// A list may bound the records of one kind (pictures, video units): when a
// consumer stalls, a new such record pushes out the oldest one held, so the
// list costs no more than its bound. Records of other kinds (events that a
// consumer must see) are never pushed out.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <mutex>

template <typename Record>
class LockedJobList {
 public:
  using Predicate = bool (*)(const Record&);
  struct DropOldest {
    size_t bound;          // at most this many records that `droppable` picks
    Predicate droppable;
  };

  LockedJobList() = default;
  explicit LockedJobList(DropOldest limit) : limit_(limit) {}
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
      const bool bounded = IsBounded(record);
      if (bounded && boundedHeld_ >= limit_.bound) DropOldestBounded();
      records_.push_back(record);
      if (bounded) ++boundedHeld_;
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
    boundedHeld_ = 0;
    return taken;
  }

  // The first `count` records (or all there are) in arrival order; the
  // caller now owns their buffers.
  std::list<Record> TakeFirst(size_t count) {
    std::list<Record> taken;
    std::lock_guard<std::mutex> lock(mutex_);
    auto end = records_.begin();
    for (size_t moved = 0; moved < count && end != records_.end(); ++moved, ++end)
      if (IsBounded(*end)) --boundedHeld_;
    taken.splice(taken.end(), records_, records_.begin(), end);
    return taken;
  }

  bool Empty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_.empty();
  }

  // Records pushed out by newer ones since the list was made.
  uint64_t Dropped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dropped_;
  }

 private:
  bool IsBounded(const Record& record) const { return limit_.droppable != nullptr && limit_.droppable(record); }

  void DropOldestBounded() {
    for (auto it = records_.begin(); it != records_.end(); ++it) {
      if (!IsBounded(*it)) continue;
      std::free(it->data_buffer);
      records_.erase(it);
      --boundedHeld_;
      ++dropped_;
      return;
    }
  }

  mutable std::mutex mutex_;
  std::list<Record> records_;
  DropOldest limit_{0, nullptr};
  size_t boundedHeld_ = 0;
  uint64_t dropped_ = 0;
};
