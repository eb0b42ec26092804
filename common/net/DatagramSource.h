#pragma once
// Where a datagram comes from: the sender's IPv4 address as dotted-quad text
// and its UDP port. Held state is bounded by source and by address.

#include <cstdint>
#include <string>
#include <tuple>

struct DatagramSource {
  std::string address;
  uint16_t port = 0;

  bool operator<(const DatagramSource& other) const {
    return std::tie(address, port) < std::tie(other.address, other.port);
  }
};
