#include "agent/SourceBuckets.h"

#include <functional>

SourceBuckets::SourceBuckets(size_t capacity, uint64_t key)
    : key_(reinterpret_cast<const char*>(&key), sizeof key),
      slots_(((capacity + kWays - 1) / kWays == 0 ? 1 : (capacity + kWays - 1) / kWays) * kWays) {}

// The key goes in front of the address, so that which addresses share a set
// depends on a value no sender knows.
uint64_t SourceBuckets::Hash(const std::string& source) const { return std::hash<std::string>{}(key_ + source); }

TokenBucket& SourceBuckets::Find(const std::string& source, bool known, double initialTokens,
                                                int64_t now) {
  const uint64_t tag = Hash(source);
  const size_t first = static_cast<size_t>(tag % (slots_.size() / kWays)) * kWays;
  for (size_t way = 0; way < kWays; ++way) {
    Slot& slot = slots_[first + way];
    if (slot.used && slot.tag == tag) {
      slot.lastUsed = now;
      slot.known = known;
      return slot.bucket;
    }
  }
  Slot& made = Victim(first);
  made = Slot{tag, true, known, now, TokenBucket{initialTokens, now}};
  return made.bucket;
}

SourceBuckets::Slot& SourceBuckets::Victim(size_t first) {
  Slot* oldestStranger = nullptr;
  Slot* oldest = &slots_[first];
  for (size_t way = 0; way < kWays; ++way) {
    Slot& slot = slots_[first + way];
    if (!slot.used) return slot;
    if (!slot.known && (oldestStranger == nullptr || slot.lastUsed < oldestStranger->lastUsed)) oldestStranger = &slot;
    if (slot.lastUsed < oldest->lastUsed) oldest = &slot;
  }
  return oldestStranger != nullptr ? *oldestStranger : *oldest;
}

size_t SourceBuckets::Size() const {
  size_t used = 0;
  for (const Slot& slot : slots_) used += slot.used ? 1 : 0;
  return used;
}
