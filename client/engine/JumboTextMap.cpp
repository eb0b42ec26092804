#include "client/engine/JumboTextMap.h"

#include <algorithm>
#include <utility>

#include "common/base/HeldRecordBytes.h"

namespace {

// A std::map node: three links and a colour beside the key and the entry.
constexpr size_t kNodeBytes =
    AllocatedBlockBytes(4 * sizeof(void*) + sizeof(std::pair<const uint32_t, JumboMonitoringText>));

}  // namespace

size_t JumboTextMap::EntryBytes(const std::string& text) { return kNodeBytes + HeapTextBytes(text); }

void JumboTextMap::Store(uint32_t sessionId, uint32_t senderId, const std::string& text, time_t now,
                         time_t maximumAgeSeconds) {
  for (auto entry = entries_.begin(); entry != entries_.end();) {
    entry = now - entry->second.stored > maximumAgeSeconds ? Erase(entry) : std::next(entry);
  }
  const size_t cost = EntryBytes(text);
  if (entries_.count(sessionId) > 0 || cost > kMaxBytes) return;
  while (!entries_.empty() && (entries_.size() + 1 > kMaxEntries || bytes_ + cost > kMaxBytes)) EraseOldest();
  entries_.emplace(sessionId, JumboMonitoringText{sessionId, senderId, senderId, text, 0, now});
  bytes_ += cost;
}

const JumboMonitoringText* JumboTextMap::Find(uint32_t sessionId) const {
  const auto entry = entries_.find(sessionId);
  return entry == entries_.end() ? nullptr : &entry->second;
}

JumboTextMap::Entries::iterator JumboTextMap::Erase(Entries::iterator entry) {
  bytes_ -= std::min(bytes_, EntryBytes(entry->second.text));
  return entries_.erase(entry);
}

void JumboTextMap::EraseOldest() {
  Erase(std::min_element(entries_.begin(), entries_.end(), [](const auto& left, const auto& right) {
    return left.second.stored < right.second.stored;
  }));
}
