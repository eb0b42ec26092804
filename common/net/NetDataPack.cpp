#include "common/net/NetDataPack.h"

#include <cstdlib>
#include <cstring>

NetDataPack::NetDataPack(const DatagramHeader& datagramHeader, const uint8_t* chunk) : header(datagramHeader) {
  if (header.length == 0) return;
  payload.reset(static_cast<uint8_t*>(std::malloc(header.length)));
  if (payload) std::memcpy(payload.get(), chunk, header.length);
}
