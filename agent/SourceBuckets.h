#pragma once
// One token bucket per sender address, in a table of fixed size: a flood from
// spoofed addresses costs no more memory than a quiet day, and a sender that
// comes back finds the bucket it left.
//
// The table is split into sets of four; an address belongs to the set that a
// hash keyed with a random value of the table's own picks, so no sender can
// aim its addresses at the set of another. When a set is full, its least
// recently used entry makes room, a stranger's before a known sender's.
// A newcomer starts with the tokens its caller names (a spoofer gains nothing
// from pushing its own entries out when that is less than one).
//
// Manager thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/base/TokenBucket.h"

class SourceBuckets {
 public:
  static constexpr size_t kWays = 4;

  // `capacity` is rounded up to whole sets; `key` seeds the hash.
  SourceBuckets(size_t capacity, uint64_t key);

  // The bucket of `source`, made with `initialTokens` at `now` when missing.
  TokenBucket& Find(const std::string& source, bool known, double initialTokens, int64_t now);

  size_t Capacity() const { return slots_.size(); }
  size_t Size() const;

 private:
  struct Slot {
    uint64_t tag = 0;
    bool used = false;
    bool known = false;
    int64_t lastUsed = 0;
    TokenBucket bucket;
  };

  uint64_t Hash(const std::string& source) const;
  // The entry of the set that makes room: a free one, else the least
  // recently used stranger, else the least recently used of all.
  Slot& Victim(size_t first);

  std::string key_;
  std::vector<Slot> slots_;
};
