#include "media/audio/DriverWakeSignal.h"

#include <cerrno>
#include <ctime>

DriverWakeSignal::DriverWakeSignal() { sem_init(&semaphore_, 0, 0); }

DriverWakeSignal::~DriverWakeSignal() { sem_destroy(&semaphore_); }

// A semaphore at its highest value already says "posted".
void DriverWakeSignal::Post() { sem_post(&semaphore_); }

void DriverWakeSignal::Wait() {
  while (sem_wait(&semaphore_) != 0 && errno == EINTR) {
  }
  TakeTheRest();
}

bool DriverWakeSignal::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  // The steady clock is the monotonic clock.
  const auto sinceBoot = deadline.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceBoot);
  timespec until{};
  until.tv_sec = static_cast<time_t>(seconds.count());
  until.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(sinceBoot - seconds).count());
  int result;
  while ((result = sem_clockwait(&semaphore_, CLOCK_MONOTONIC, &until)) != 0 && errno == EINTR) {
  }
  if (result != 0) return false;
  TakeTheRest();
  return true;
}

bool DriverWakeSignal::TryTake() {
  if (sem_trywait(&semaphore_) != 0) return false;
  TakeTheRest();
  return true;
}

void DriverWakeSignal::TakeTheRest() {
  while (sem_trywait(&semaphore_) == 0) {
  }
}
