#pragma once
// The inputs that asked for a costly check and were turned away for want of
// budget, kept for a short while so that the same bytes coming again are told
// apart from bytes never seen: senders built to the design send their
// costly inputs more than once (an invitation twice, a certificate request to
// each of the host's receivers and again after two seconds, a server command
// every second), while a flood of junk is new bytes each time.
//
// A fixed table of digests' tags in sets of four, the oldest of a set making
// room: a flood of new inputs at R a second pushes an entry out after about
// capacity / R seconds, whatever addresses it claims. The tags come from a
// hash keyed with a random value of the table's own, so that no sender can
// aim its inputs at the set of another's.
//
// Manager thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class RecentAsks {
 public:
  static constexpr size_t kWays = 4;

  // `capacity` is rounded up to whole sets; `key` seeds the hash.
  RecentAsks(size_t capacity, uint64_t key);

  // Whether `digest` was noted within the last `windowMs` before `now` and
  // has not had its second chance yet: bytes earn one second chance a
  // window, however often they come (an envelope is not remembered once
  // opened, so its copies would otherwise earn one each).
  bool TakeIfNoted(const std::string& digest, int64_t now, int64_t windowMs);
  // Notes a refused ask at `now`; a digest whose second chance was taken
  // within the window stays taken.
  void Note(const std::string& digest, int64_t now, int64_t windowMs);

  size_t Capacity() const { return slots_.size(); }

 private:
  struct Slot {
    uint64_t tag = 0;
    int64_t notedAt = 0;
    bool used = false;
    bool taken = false;
  };

  uint64_t Hash(const std::string& digest) const;
  size_t FirstOfSet(uint64_t tag) const { return static_cast<size_t>(tag % (slots_.size() / kWays)) * kWays; }

  std::string key_;
  std::vector<Slot> slots_;
};
