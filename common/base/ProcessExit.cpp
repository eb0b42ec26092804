#include "common/base/ProcessExit.h"

#include <unistd.h>

#include <cstdio>

void EndProcess(int status) {
  std::fflush(nullptr);
  _exit(status);
}
