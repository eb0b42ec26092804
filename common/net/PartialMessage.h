#pragma once
// The datagrams that arrived for one message: one sender's message number
// from one source, all with the same fragment count and headers. Without a
// tag on the wire, a forger who reads the clear headers can send a fragment
// for the same number and Seqnumber with other bytes; so every copy of a
// Seqnumber is kept (a few of them, the newest), and a copy never displaces
// another nor is refused for coming second.
//
// A whole message is fragment-count copies of consecutive Seqnumbers (in
// sending order, across the counter's wrap), one of each. Each arrival is
// tried only in the messages that it completes, so no message is joined
// twice. Among them the newest copy of each Seqnumber comes first: a forger
// guesses the numbers and sends ahead of the message, so its copies are older
// than the genuine fragments that follow. A copy that a newer one shadows is
// tried as well when it came while the message's other fragments were
// arriving (a forger who copies a Seqnumber it has just seen); such a copy
// and the one that shadows it cannot be told apart here, so both joins go
// on, and the receive gate, which decrypts and checks each whole message,
// opens the genuine one and refuses the other (for a session's messages,
// once one opened, its replay window refuses every later join of the number
// before decrypting it).

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "common/base/MallocBytes.h"
#include "common/net/DatagramHeader.h"
#include "common/net/NetDataPack.h"

class PartialMessage {
 public:
  // Copies kept of one Seqnumber: the genuine fragment and a few forgeries.
  static constexpr size_t kMaxCopiesPerSeqnumber = 4;
  // Whole messages that one datagram may complete: the work that one
  // forged datagram can cause downstream stays a small multiple of its own.
  static constexpr size_t kMaxJoinsPerDatagram = 3;
  // What a Seqnumber's entry costs beside its copies: its map node and the
  // list of copies.
  static constexpr size_t kSeqnumberBytes = 128;

  PartialMessage(uint16_t fragmentCount, int64_t now) : fragmentCount_(fragmentCount), lastArrival_(now) {}
  PartialMessage(const PartialMessage&) = delete;
  PartialMessage& operator=(const PartialMessage&) = delete;

  enum class Arrival {
    kNewSeqnumber,  // no copy of its Seqnumber is held
    kOtherCopy,     // copies of its Seqnumber with other bytes are held
    kDuplicate,     // a copy with the same bytes is held: nothing to file
  };
  Arrival Classify(const DatagramHeader& header, const uint8_t* chunk) const;
  // The memory that filing an arrival adds at most.
  static size_t FilingBytes(const DatagramHeader& header, Arrival arrival) {
    return arrival == Arrival::kNewSeqnumber ? SeqnumberBytes(header.length) : NetDataPack::HeldSize(header.length);
  }
  // What a Seqnumber held with one copy of `payloadLength` bytes costs.
  static constexpr size_t SeqnumberBytes(size_t payloadLength) {
    return NetDataPack::HeldSize(payloadLength) + kSeqnumberBytes;
  }

  // Files a datagram that is no duplicate, at `now` (seconds); the oldest copy
  // of its Seqnumber goes when the Seqnumber holds the most.
  void Add(std::unique_ptr<NetDataPack> pack, int64_t now);

  struct Joined {
    DatagramHeader first;  // of the first fragment in sending order
    MallocBytes data;      // null when memory ran out
    size_t length = 0;
  };
  // The whole messages that the datagram added last completes, in the order
  // told above; at most kMaxJoinsPerDatagram.
  std::vector<Joined> JoinsOfLast() const;

  // True when the message holds one copy of each Seqnumber of one message
  // and nothing else: once that is joined, nothing of it is left to compete.
  bool IsOneRun() const { return slots_.size() == fragmentCount_ && copies_ == fragmentCount_; }
  // When a datagram was filed last, in seconds.
  int64_t LastArrival() const { return lastArrival_; }
  // The memory the held copies take.
  size_t Bytes() const { return bytes_; }

 private:
  struct Copy {
    std::unique_ptr<NetDataPack> pack;
    uint64_t arrival = 0;  // the order of filing within the message
  };
  // The copies of one Seqnumber, newest first, held in place.
  class Copies {
   public:
    size_t size() const { return size_; }
    bool full() const { return size_ == kMaxCopiesPerSeqnumber; }
    const Copy& operator[](size_t at) const { return copies_[at]; }
    const Copy& front() const { return copies_[0]; }
    // Puts `copy` first; the oldest goes when the list is full.
    void PushNewest(Copy copy);

   private:
    std::array<Copy, kMaxCopiesPerSeqnumber> copies_;
    size_t size_ = 0;
  };
  using Slots = std::map<uint32_t, Copies>;  // by Seqnumber

  // The fragments of one join, in sending order.
  using Choice = std::vector<const NetDataPack*>;
  using Run = std::vector<const Copies*>;  // Seqnumbers in sending order

  Run RunThroughLast(size_t& lastAt) const;
  Slots::const_iterator Following(Slots::const_iterator at) const;
  Slots::const_iterator Preceding(Slots::const_iterator at) const;
  std::vector<Choice> ChoicesOfLast() const;
  void JoinOneRun(std::vector<Joined>& joins) const;
  std::vector<size_t> FreshestWindows(const std::vector<uint64_t>& newest, size_t lastAt) const;
  void AddShadowedChoices(const Run& run, const std::vector<uint64_t>& newest, size_t start, size_t lastAt,
                          std::vector<Choice>& choices) const;

  uint16_t fragmentCount_;
  int64_t lastArrival_;
  uint64_t filings_ = 0;
  uint32_t lastSeqnumber_ = 0;
  size_t copies_ = 0;
  size_t bytes_ = 0;
  Slots slots_;
};
