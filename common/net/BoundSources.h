#pragma once
// The sources (address and port) where the owner's bound peers and relays
// are, as the owner last published them: the owner's thread replaces the
// whole set now and then, the receiver threads ask about single sources.

#include <mutex>
#include <set>

#include "common/net/DatagramSource.h"

class BoundSources {
 public:
  void Replace(std::set<DatagramSource> sources) {
    std::lock_guard<std::mutex> lock(mutex_);
    sources_.swap(sources);
  }
  bool Contains(const DatagramSource& source) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sources_.count(source) > 0;
  }

 private:
  mutable std::mutex mutex_;
  std::set<DatagramSource> sources_;
};
