#pragma once
// The base of every record kept in a map under a numeric key, and that map.

#include <cstdint>
#include <map>

class Indexable {
 public:
  virtual bool IsExpired() = 0;
  virtual ~Indexable() = default;
  virtual void Touch() = 0;
};

// Owns the records it holds: whoever removes an entry deletes its record. An
// entry may hold null; the next purge removes it.
using IndexableMap = std::map<uint32_t, Indexable*>;

// Purges, then stores the record under a free key and takes ownership. False
// when the key holds a live record: the map is unchanged and the caller still
// owns `record`.
bool AddIndexable(IndexableMap& map, uint32_t key, Indexable* record);
void PurgeExpiredIndexables(IndexableMap& map);
void ClearIndexables(IndexableMap& map);
