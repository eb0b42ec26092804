#include "common/net/NetDataPack.h"

#include <cstring>

NetDataPack::NetDataPack(const DatagramHeader& datagramHeader, const uint8_t* chunk, const std::string& address,
                         uint16_t port, const int64_t* clock)
    : header(datagramHeader), arrival(*clock), remoteAddress(address), remote_port(port), clock_(clock) {
  if (header.length == 0) return;
  payload.reset(static_cast<uint8_t*>(std::malloc(header.length)));
  if (payload) std::memcpy(payload.get(), chunk, header.length);
}
