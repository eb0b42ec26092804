#include "client/engine/JumboTextMap.h"

void JumboTextMap::Store(uint32_t sessionId, uint32_t senderId, const std::string& text, time_t now,
                         time_t maximumAgeSeconds) {
  for (auto entry = entries_.begin(); entry != entries_.end();) {
    entry = now - entry->second.stored > maximumAgeSeconds ? entries_.erase(entry) : std::next(entry);
  }
  entries_.emplace(sessionId, JumboMonitoringText{sessionId, senderId, senderId, text, 0, now});
}

const JumboMonitoringText* JumboTextMap::Find(uint32_t sessionId) const {
  const auto entry = entries_.find(sessionId);
  return entry == entries_.end() ? nullptr : &entry->second;
}
