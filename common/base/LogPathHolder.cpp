#include "common/base/LogPathHolder.h"

std::string LogPathHolder::Get() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return path_;
}

void LogPathHolder::Set(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  path_ = path;
}
