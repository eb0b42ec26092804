#include "common/base/RecursiveMutex.h"

#include <cerrno>

#include "common/base/Log.h"

namespace {

// pthread calls return their error instead of setting errno; the reporter
// reads errno, so hand the status over.
bool Succeeded(int status, const char* label) {
  if (status == 0) return true;
  errno = status;
  ReportSystemError(label, "", "", nullptr);
  return false;
}

}  // namespace

bool CreateRecursiveMutex(pthread_mutex_t* mutex, const char* label) {
  pthread_mutexattr_t attributes;
  if (!Succeeded(pthread_mutexattr_init(&attributes), label)) return false;
  bool ready = Succeeded(pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE), label) &&
               Succeeded(pthread_mutex_init(mutex, &attributes), label);
  pthread_mutexattr_destroy(&attributes);
  return ready;
}

bool LockMutex(pthread_mutex_t* mutex, const char* label) { return Succeeded(pthread_mutex_lock(mutex), label); }

int UnlockMutex(pthread_mutex_t* mutex) { return pthread_mutex_unlock(mutex); }

int DestroyMutex(pthread_mutex_t* mutex) { return pthread_mutex_destroy(mutex); }
