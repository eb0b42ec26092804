#include "common/base/ThreadName.h"

#include <pthread.h>

void NameThisThread(const char* name) {
  if (name == nullptr) return;
  const std::string shortened = std::string(name).substr(0, kThreadNameLength);
  pthread_setname_np(pthread_self(), shortened.c_str());
}

void NameThisThreadOnce(const char* name) {
  thread_local bool named = false;
  if (named) return;
  named = true;
  NameThisThread(name);
}

std::string ThisThreadName() {
  char name[kThreadNameLength + 1] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) return "";
  return name;
}
