#include "common/base/Indexable.h"

void PurgeExpiredIndexables(IndexableMap& map) {
  for (auto entry = map.begin(); entry != map.end();) {
    Indexable* record = entry->second;
    if (record != nullptr && !record->IsExpired()) {
      ++entry;
      continue;
    }
    delete record;
    entry = map.erase(entry);
  }
}

bool AddIndexable(IndexableMap& map, uint32_t key, Indexable* record) {
  PurgeExpiredIndexables(map);
  return map.emplace(key, record).second;
}

void ClearIndexables(IndexableMap& map) {
  for (auto& entry : map) delete entry.second;
  map.clear();
}
