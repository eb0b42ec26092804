#pragma once
// One received datagram held until the rest of its message arrives. Its payload
// takes the memory of its own length.

#include <cstdint>
#include <string>

#include "common/base/Indexable.h"
#include "common/base/MallocBytes.h"
#include "common/net/DatagramHeader.h"

class NetDataPack : public Indexable {
 public:
  // `clock` is the holder's "now" in seconds, read at every expiry test.
  NetDataPack(const DatagramHeader& header, const uint8_t* chunk, const std::string& address, uint16_t port,
              const int64_t* clock);
  NetDataPack(const NetDataPack&) = delete;
  NetDataPack& operator=(const NetDataPack&) = delete;

  // False when the payload could not be allocated.
  bool HasPayload() const { return payload != nullptr || header.length == 0; }
  // Delivered, or held for more than one whole second.
  bool IsExpired() override { return delivered || *clock_ - arrival > 1; }
  void Touch() override { arrival = *clock_; }

  DatagramHeader header;
  int64_t arrival = 0;
  std::string remoteAddress;
  uint16_t remote_port = 0;
  MallocBytes payload;
  bool delivered = false;

 private:
  const int64_t* clock_;
};
