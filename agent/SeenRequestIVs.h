#pragma once
// The IVs of the peer session requests verified during the login. Every
// request carries a fresh, signed IV, so a second request with a known IV is
// a copy of one already answered: a re-sent datagram or a replay.
//
// The IV is remembered as the bytes it decodes to, not as its text: the
// Base64 reader skips every byte outside the alphabet and ignores the unused
// low bits of a last partial group, so many texts give the session one and
// the same IV, and a copy with its text re-spelt is still a copy.

#include <cstddef>
#include <deque>
#include <string>
#include <unordered_set>

class SeenRequestIVs {
 public:
  // Only the newest IVs are remembered, so a long login keeps a bounded set:
  // by count, and by bytes for a caller that signs IVs far longer than the
  // 16 bytes a session uses (each counted with both copies and their slots).
  static constexpr size_t kCapacity = 1024;
  static constexpr size_t kMaxBytes = 1u << 20;

  // True when the IV that `ivText` decodes to is new (it is then
  // remembered); false when it was seen.
  bool Remember(const std::string& ivText);
  void Clear();
  size_t Size() const { return order_.size(); }
  size_t Bytes() const { return bytes_; }

 private:
  std::deque<std::string> order_;  // decoded bytes, oldest first
  std::unordered_set<std::string> seen_;
  size_t bytes_ = 0;

  static size_t EntryBytes(const std::string& iv);
  void ForgetOldest();
};
