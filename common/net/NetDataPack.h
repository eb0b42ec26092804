#pragma once
// One received datagram held until the rest of its message arrives. Its payload
// takes the memory of its own length; it counts that memory, with the record's
// own, in the holder's HeldBytes for as long as it lives.

#include <cstdint>
#include <string>

#include "common/base/Indexable.h"
#include "common/base/MallocBytes.h"
#include "common/net/DatagramHeader.h"
#include "common/net/HeldBytes.h"

class NetDataPack : public Indexable {
 public:
  // What a held datagram costs beside its payload: the record, its map node and
  // its address text.
  static constexpr size_t kOverheadBytes = 256;

  // `clock` is the holder's "now" in seconds, read at every expiry test;
  // `filing` numbers the datagrams in their order of arrival. `held` outlives
  // the pack.
  NetDataPack(const DatagramHeader& header, const uint8_t* chunk, const std::string& address, uint16_t port,
              const int64_t* clock, uint64_t filing, HeldBytes& held);
  ~NetDataPack() override;
  NetDataPack(const NetDataPack&) = delete;
  NetDataPack& operator=(const NetDataPack&) = delete;

  // The memory a datagram of `payloadLength` bytes takes while held.
  static size_t HeldSize(size_t payloadLength) { return payloadLength + kOverheadBytes; }

  // False when the payload could not be allocated.
  bool HasPayload() const { return payload != nullptr || header.length == 0; }
  // Delivered, or held for more than one whole second.
  bool IsExpired() override { return delivered || *clock_ - arrival > 1; }
  void Touch() override { arrival = *clock_; }

  DatagramHeader header;
  int64_t arrival = 0;
  uint64_t filing = 0;
  std::string remoteAddress;
  uint16_t remote_port = 0;
  MallocBytes payload;
  bool delivered = false;

 private:
  const int64_t* clock_;
  HeldBytes& held_;
};
