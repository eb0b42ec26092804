#pragma once
// The IVs of the peer session requests verified during the login. Every
// request carries a fresh, signed IV, so a second request with a known IV is
// a copy of one already answered: a re-sent datagram or a replay.

#include <cstddef>
#include <deque>
#include <string>
#include <unordered_set>

class SeenRequestIVs {
 public:
  // Only the newest IVs are remembered, so a long login keeps a bounded set.
  static constexpr size_t kCapacity = 1024;

  // True when the IV is new (it is then remembered); false when it was seen.
  bool Remember(const std::string& iv);
  void Clear();
  size_t Size() const { return order_.size(); }

 private:
  std::deque<std::string> order_;
  std::unordered_set<std::string> seen_;
};
