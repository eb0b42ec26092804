#pragma once
// Wakes a thread that waits for work: producers from any thread say that work
// is there, the one waiting thread runs as soon as they do, or after its
// longest wait when nobody does. A notice given while the thread is busy is
// kept until its next wait, and any number of notices given meanwhile wake it
// once: one round of work takes everything that came.

#include <chrono>
#include <condition_variable>
#include <mutex>

class WakeSignal {
 public:
  // A longest wait that never ends: the thread sleeps until a notice. Any
  // shorter bound combines with it through std::min.
  static constexpr std::chrono::microseconds kNoDeadline = std::chrono::microseconds::max();

  WakeSignal() = default;
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;

  void Notify();
  // Returns when a notice is pending (true, and the notice is used up) or
  // after `longest` without one (false); with kNoDeadline only on a notice.
  bool WaitFor(std::chrono::microseconds longest);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool pending_ = false;
};
