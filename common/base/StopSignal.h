#pragma once
// A stop request that threads can wait on: a thread that pauses between
// rounds of its own work ends its pause at once when asked to stop, rather
// than looking at a flag every few milliseconds. Once given, a stop stays.

#include <chrono>
#include <condition_variable>
#include <mutex>

class StopSignal {
 public:
  StopSignal() = default;
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  void Stop();
  bool Stopped() const;
  // Returns when the stop comes or after `longest`; true when stopped.
  bool WaitFor(std::chrono::microseconds longest) const;
  // Returns only when the stop comes.
  void Wait() const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable stopped_;
  bool stop_ = false;
};
