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
#include <optional>
#include <vector>

#include "common/base/MallocBytes.h"
#include "common/net/DatagramHeader.h"
#include "common/net/NetDataPack.h"
#include "common/net/SeqnumberLine.h"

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
  // What a Seqnumber held with one copy of `payloadLength` bytes costs,
  // beside its place on the line.
  static constexpr size_t SeqnumberBytes(size_t payloadLength) {
    return NetDataPack::HeldSize(payloadLength) + kSeqnumberBytes;
  }
  // The memory that filing the first datagram of a message adds, and that
  // filing an arrival adds at most.
  static constexpr size_t FirstFilingBytes(size_t payloadLength) {
    return SeqnumberBytes(payloadLength) + SeqnumberLine::kFirstBytes;
  }
  size_t FilingBytes(const DatagramHeader& header, Arrival arrival) const {
    return arrival == Arrival::kNewSeqnumber ? SeqnumberBytes(header.length) + line_.BytesAddedBySetting(header.Seqnumber)
                                             : NetDataPack::HeldSize(header.length);
  }
  // The most that a sender's message of `count` fragments (full ones, the
  // last of one byte) takes once its last fragment is filed, its line's
  // spare room included: the room a source needs to join it.
  static constexpr size_t BytesToComplete(size_t count) {
    return (count - 1) * SeqnumberBytes(kFragmentPayloadSize) + SeqnumberBytes(1) +
           SeqnumberLine::MostBytesOfRun(count);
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

  // The end of a message that is not whole, when the datagram added last is
  // part of it: the message's last fragment (shorter than a full chunk, as
  // only a sender's last is) and the full fragment before it when that is
  // held, the newest copies. Its place in the message follows from the
  // fragment count. Empty when there is none; null data when memory ran out.
  struct Tail {
    Joined joined;
    size_t offset = 0;  // in the message
  };
  std::optional<Tail> TailOfLast() const;

  // True when the message holds one copy of each Seqnumber of one message
  // and nothing else: once that is joined, nothing of it is left to compete.
  bool IsOneRun() const { return slots_.size() == fragmentCount_ && copies_ == fragmentCount_; }
  // When a datagram was filed last, in seconds.
  int64_t LastArrival() const { return lastArrival_; }
  // The memory the held copies and their line take.
  size_t Bytes() const { return bytes_ + line_.Bytes(); }

 private:
  struct Copy {
    std::unique_ptr<NetDataPack> pack;
    uint64_t arrival = 0;  // the order of filing within the message, from 1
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
  Slots::const_iterator Following(Slots::const_iterator at) const;
  Slots::const_iterator Preceding(Slots::const_iterator at) const;
  Choice NewestFrom(uint32_t first) const;
  std::vector<Choice> ChoicesOfLast() const;
  // The first Seqnumbers of the windows (fragment-count Seqnumbers each)
  // through the last arrival that are joined, in order.
  std::vector<uint32_t> FreshestWindows() const;
  void AddShadowedChoices(uint32_t first, std::vector<Choice>& choices) const;
  // Over the window from `first` but the Seqnumbers at the `skipped` steps
  // from it: the oldest newest copy, or the latest shadowed one.
  SeqnumberLine::Extreme OldestExcept(uint32_t first, std::vector<uint32_t> skipped) const;
  SeqnumberLine::Extreme LatestShadowedExcept(uint32_t first, std::vector<uint32_t> skipped) const;
  template <typename Query, typename Better>
  SeqnumberLine::Extreme BestExcept(uint32_t first, std::vector<uint32_t> skipped, Query query, Better better,
                                    SeqnumberLine::Extreme none) const;

  uint16_t fragmentCount_;
  int64_t lastArrival_;
  uint64_t filings_ = 0;
  uint32_t lastSeqnumber_ = 0;
  size_t copies_ = 0;
  size_t bytes_ = 0;
  Slots slots_;
  SeqnumberLine line_;
};
