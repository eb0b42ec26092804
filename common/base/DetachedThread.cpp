#include "common/base/DetachedThread.h"

#include <cerrno>

#include "common/base/Log.h"

bool StartDetachedThread(pthread_t* handle, const char* label, ThreadRoutine routine, void* argument) {
  pthread_attr_t attributes;
  int status = pthread_attr_init(&attributes);
  if (status == 0) {
    status = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (status == 0) status = pthread_create(handle, &attributes, routine, argument);
    pthread_attr_destroy(&attributes);
  }
  if (status == 0) return true;
  errno = status;  // pthread calls return their error rather than set errno
  ReportSystemError(label, "", "", nullptr);
  return false;
}
