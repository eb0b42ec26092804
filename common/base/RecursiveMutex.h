#pragma once
// Named recursive mutexes. The name ("label") is used only in failure reports.

#include <pthread.h>

bool CreateRecursiveMutex(pthread_mutex_t* mutex, const char* label);
// False when the lock could not be taken: the caller skips the guarded work and
// does not unlock.
bool LockMutex(pthread_mutex_t* mutex, const char* label);
int UnlockMutex(pthread_mutex_t* mutex);
int DestroyMutex(pthread_mutex_t* mutex);

// Holds a lock for one scope; `Held()` tells whether LockMutex succeeded.
class MutexGuard {
 public:
  MutexGuard(pthread_mutex_t* mutex, const char* label) : mutex_(mutex), held_(LockMutex(mutex, label)) {}
  ~MutexGuard() {
    if (held_) UnlockMutex(mutex_);
  }
  MutexGuard(const MutexGuard&) = delete;
  MutexGuard& operator=(const MutexGuard&) = delete;
  bool Held() const { return held_; }

 private:
  pthread_mutex_t* mutex_;
  bool held_;
};
