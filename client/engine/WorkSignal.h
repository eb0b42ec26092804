#pragma once
// Wakes one waiting thread when work for it arrives. Producers call Notify
// after they have handed their work over; the consumer waits at most a given
// time, so that a thread whose passes also have duties bound to time (idle
// checks) still runs them on time. A Notify that comes while the consumer is
// busy is kept: its next wait returns at once.

#include <chrono>
#include <condition_variable>
#include <mutex>

class WorkSignal {
 public:
  WorkSignal() = default;
  WorkSignal(const WorkSignal&) = delete;
  WorkSignal& operator=(const WorkSignal&) = delete;

  void Notify();
  // Returns when notified (true) or after `longest` (false); either way the
  // notification is used up.
  bool WaitFor(std::chrono::microseconds longest);

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  bool pending_ = false;
};
