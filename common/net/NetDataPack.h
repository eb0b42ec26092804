#pragma once
// One received datagram held until the rest of its message arrives. Its payload
// takes the memory of its own length; it counts that memory, with the record's
// own, in the holder's HeldBytes for as long as it lives.

#include <cstddef>
#include <cstdint>

#include "common/base/MallocBytes.h"
#include "common/net/DatagramHeader.h"
#include "common/net/DatagramSource.h"
#include "common/net/HeldBytes.h"

class NetDataPack {
 public:
  // What a held datagram costs beside its payload: the record, its map node and
  // its source's address text.
  static constexpr size_t kOverheadBytes = 256;

  // `held` outlives the pack.
  NetDataPack(const DatagramHeader& header, const uint8_t* chunk, const DatagramSource& source, HeldBytes& held);
  NetDataPack(const NetDataPack&) = delete;
  NetDataPack& operator=(const NetDataPack&) = delete;

  // The memory a datagram of `payloadLength` bytes takes while held.
  static size_t HeldSize(size_t payloadLength) { return payloadLength + kOverheadBytes; }

  // False when the payload could not be allocated.
  bool HasPayload() const { return payload != nullptr || header.length == 0; }

  DatagramHeader header;
  MallocBytes payload;

 private:
  HeldShare share_;
};
