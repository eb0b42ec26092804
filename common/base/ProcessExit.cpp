#include "common/base/ProcessExit.h"

#include <unistd.h>

#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
#define VISTREL_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define VISTREL_LEAK_CHECK 1
#endif
#endif

#ifdef VISTREL_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

void EndProcess(int status) {
  std::fflush(nullptr);
  _exit(status);
}

void EndProcessAfterLeakCheck(int status) {
#ifdef VISTREL_LEAK_CHECK
  if (__lsan_do_recoverable_leak_check() != 0) status = kLeakFoundExitStatus;
#endif
  EndProcess(status);
}
