#pragma once
// One received datagram held until the rest of its message arrives. Its payload
// takes the memory of its own length.

#include <cstddef>
#include <cstdint>

#include "common/base/MallocBytes.h"
#include "common/net/DatagramHeader.h"

class NetDataPack {
 public:
  // What a held datagram costs beside its payload: the record and its map node.
  static constexpr size_t kOverheadBytes = 256;

  NetDataPack(const DatagramHeader& header, const uint8_t* chunk);
  NetDataPack(const NetDataPack&) = delete;
  NetDataPack& operator=(const NetDataPack&) = delete;

  // The memory a datagram of `payloadLength` bytes takes while held.
  static constexpr size_t HeldSize(size_t payloadLength) { return payloadLength + kOverheadBytes; }

  // False when the payload could not be allocated.
  bool HasPayload() const { return payload != nullptr || header.length == 0; }

  DatagramHeader header;
  MallocBytes payload;
};
