#include "agent/RecentAsks.h"

#include <functional>

RecentAsks::RecentAsks(size_t capacity, uint64_t key)
    : key_(reinterpret_cast<const char*>(&key), sizeof key),
      slots_(((capacity + kWays - 1) / kWays == 0 ? 1 : (capacity + kWays - 1) / kWays) * kWays) {}

uint64_t RecentAsks::Hash(const std::string& digest) const { return std::hash<std::string>{}(key_ + digest); }

bool RecentAsks::TakeIfNoted(const std::string& digest, int64_t now, int64_t windowMs) {
  const uint64_t tag = Hash(digest);
  const size_t first = FirstOfSet(tag);
  for (size_t way = 0; way < kWays; ++way) {
    Slot& slot = slots_[first + way];
    if (!slot.used || slot.tag != tag) continue;
    if (slot.taken || now - slot.notedAt > windowMs) return false;
    slot.taken = true;
    return true;
  }
  return false;
}

void RecentAsks::Note(const std::string& digest, int64_t now, int64_t windowMs) {
  const uint64_t tag = Hash(digest);
  const size_t first = FirstOfSet(tag);
  Slot* room = &slots_[first];
  for (size_t way = 0; way < kWays; ++way) {
    Slot& slot = slots_[first + way];
    if (slot.used && slot.tag == tag) {
      if (slot.taken && now - slot.notedAt <= windowMs) return;
      slot = Slot{tag, now, true, false};
      return;
    }
    if (!slot.used)
      room = &slot;
    else if (room->used && slot.notedAt < room->notedAt)
      room = &slot;
  }
  *room = Slot{tag, now, true, false};
}
