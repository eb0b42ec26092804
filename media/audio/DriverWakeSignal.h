#pragma once
// Wakes one waiting thread when its work arrives. Post may be called from a
// sound driver's real-time callback: it is a semaphore post, which neither
// locks, allocates nor blocks (it is even async-signal-safe). Posts made
// while nobody waits are kept, so work posted just before the waiter goes to
// sleep is never missed; a wait takes all of them at once, so a waiter that
// was busy wakes once for everything posted meanwhile, not once per post.

#include <semaphore.h>

#include <chrono>

class DriverWakeSignal {
 public:
  DriverWakeSignal();
  ~DriverWakeSignal();
  DriverWakeSignal(const DriverWakeSignal&) = delete;
  DriverWakeSignal& operator=(const DriverWakeSignal&) = delete;

  void Post();
  // Until posted.
  void Wait();
  // Until posted (true) or until `deadline` has passed (false).
  bool WaitUntil(std::chrono::steady_clock::time_point deadline);
  // Takes the posts without waiting; true when there were any.
  bool TryTake();

 private:
  void TakeTheRest();

  sem_t semaphore_;
};
