#pragma once
// Counts the content refusals of each sender endpoint. A burst of them, more
// than a genuine sender ever causes (it sends what its codes carry), is a
// forger trying its luck; its endpoint's short messages then wait out a
// cooling time, which puts a forger's next few million tries years away. Media
// is left alone: the forms hold it by themselves, and a real sender's media
// must play on while a forger shares its address.
//
// Bounded under spoofed sources: at most kMaxEndpoints are remembered; a
// full table gives up first the endpoints whose counting second is over and
// that are not cooling, then the one tracked longest, cooling ones last.

#include <cstdint>
#include <map>
#include <string>
#include <utility>

class RefusalCooling {
 public:
  static constexpr uint32_t kBurstRefusals = 16;
  static constexpr int64_t kBurstWindowMs = 1000;
  static constexpr int64_t kCoolingMs = 10000;
  static constexpr size_t kMaxEndpoints = 256;

  // Counts one content refusal from the endpoint; true when it starts the
  // endpoint's cooling time.
  bool CountRefusal(const std::string& ip, uint16_t port, int64_t nowMs);
  // Whether the endpoint's short messages wait at `nowMs`.
  bool IsCooling(const std::string& ip, uint16_t port, int64_t nowMs) const;
  size_t TrackedEndpoints() const { return endpoints_.size(); }

 private:
  struct Endpoint {
    int64_t windowStartMs = 0;
    uint32_t refusals = 0;
    int64_t coolUntilMs = 0;
    int64_t trackedSinceMs = 0;
  };
  using Key = std::pair<std::string, uint16_t>;

  Endpoint& Track(const Key& key, int64_t nowMs);
  void MakeRoom(int64_t nowMs);

  std::map<Key, Endpoint> endpoints_;
};
