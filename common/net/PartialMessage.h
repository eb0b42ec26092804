#pragma once
// The datagrams of one message that have arrived, held until all its fragments
// are present. Every datagram of a message carries the message's fragment
// count; the fragments are joined in sending order, which is ascending
// Seqnumber taken across the counter's wrap.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "common/base/MallocBytes.h"
#include "common/net/DatagramHeader.h"
#include "common/net/NetDataPack.h"

class PartialMessage {
 public:
  PartialMessage(uint16_t fragmentCount, int64_t firstArrival)
      : fragmentCount_(fragmentCount), firstArrival_(firstArrival) {}

  // True for a datagram of this message whose Seqnumber is not held yet.
  bool Accepts(const DatagramHeader& header) const {
    return header.fragment_count == fragmentCount_ && fragments_.count(header.Seqnumber) == 0;
  }
  // Takes a datagram that the message accepts.
  void Add(std::unique_ptr<NetDataPack> pack) {
    const uint32_t sequence = pack->header.Seqnumber;
    fragments_.emplace(sequence, std::move(pack));
  }

  bool IsComplete() const { return !fragments_.empty() && fragments_.size() == fragmentCount_; }
  // When its first datagram was filed, in seconds.
  int64_t FirstArrival() const { return firstArrival_; }

  struct Joined {
    DatagramHeader first;  // of the first fragment in sending order
    MallocBytes data;      // null when memory ran out
    size_t length = 0;
  };
  // The payloads of a complete message, one after the other.
  Joined Join() const;

 private:
  uint16_t fragmentCount_;
  int64_t firstArrival_;
  std::map<uint32_t, std::unique_ptr<NetDataPack>> fragments_;  // by Seqnumber
};
