#include "common/net/NetDataPack.h"

#include <cstring>

NetDataPack::NetDataPack(const DatagramHeader& datagramHeader, const uint8_t* chunk, const std::string& address,
                         uint16_t port, const int64_t* clock, uint64_t filingNumber, HeldBytes& held)
    : header(datagramHeader),
      arrival(*clock),
      filing(filingNumber),
      remoteAddress(address),
      remote_port(port),
      clock_(clock),
      held_(held) {
  held_.Add(remoteAddress, HeldSize(header.length));
  if (header.length == 0) return;
  payload.reset(static_cast<uint8_t*>(std::malloc(header.length)));
  if (payload) std::memcpy(payload.get(), chunk, header.length);
}

NetDataPack::~NetDataPack() { held_.Release(remoteAddress, HeldSize(header.length)); }
