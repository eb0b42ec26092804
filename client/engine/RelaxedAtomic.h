#pragma once
// A value that one thread writes and others read or count up, where only the
// value itself matters and no other memory is ordered by it: flags and
// statistics shared between the manager thread and the media threads. Reads
// and writes look like those of a plain variable.

#include <atomic>

template <class T>
class RelaxedAtomic {
 public:
  constexpr RelaxedAtomic(T value = T{}) noexcept : value_(value) {}  // NOLINT: reads like a plain value
  RelaxedAtomic(const RelaxedAtomic&) = delete;
  RelaxedAtomic& operator=(const RelaxedAtomic&) = delete;

  operator T() const noexcept { return value_.load(std::memory_order_relaxed); }  // NOLINT
  RelaxedAtomic& operator=(T value) noexcept {
    value_.store(value, std::memory_order_relaxed);
    return *this;
  }
  // Counting up from several threads loses no step.
  RelaxedAtomic& operator+=(T step) noexcept {
    value_.fetch_add(step, std::memory_order_relaxed);
    return *this;
  }

 private:
  std::atomic<T> value_;
};
