#pragma once
// Joins the datagrams of one message. A datagram belongs to the message that
// its source address and port, sender, session, message number, fragment
// count and headers name; a whole message is one datagram of each of
// fragment-count consecutive Seqnumbers (in sending order, across the
// counter's wrap). A single-fragment message is delivered as it arrives,
// without being held. Each datagram costs the work of finding its own message
// by key and, once its message holds enough Seqnumbers, a few dozen walks of
// the message's tree of Seqnumbers (SeqnumberLine) and the copying of the
// messages it completes: never a walk over what else is held, nor over a
// forger's run.
//
// Nothing on the wire tells a forged fragment from the sender's, so a
// fragment that contradicts a held one (another count or headers for the
// number, other bytes under a held Seqnumber) competes instead of displacing
// or being displaced (PartialMessage tells how), and such a contradiction is
// logged once per burst, naming the source that it claims.
//
// The end of a message whose earlier fragments are missing goes on as well,
// for the messages that the owner tells are of use that way (a media
// bundle's audio is at its end): the last fragment and the one before it
// when held, once when each of them arrives while the message is not whole
// (the record's tail_offset says where that end starts).
//
// A partial message goes as a whole once nothing was filed into it for more
// than one whole second, when the first datagram of a later second arrives.
// Sessions and senders hold nothing but their partial messages, so nothing of
// them outlives those seconds.
//
// Held state is bounded in partial messages and bytes by source, and in bytes
// by source address and in total: to make room for a new datagram, the
// partial messages of the scope that is full that were filed into longest ago
// go first, so a message whose fragments are arriving never goes for a
// forger's. A bound peer's messages (the owner tells which sources are bound
// peers) are apart from strangers': they count under their own source's
// bounds and their own total alone, so that no flood of strangers' fragments,
// from however many sources, pushes them out. Drops are logged once per
// burst.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <utility>

#include "common/base/DropBurst.h"
#include "common/base/JobUnitContext.h"
#include "common/base/LogPathHolder.h"
#include "common/net/DatagramHeader.h"
#include "common/net/DatagramSource.h"
#include "common/net/PartialMessageTable.h"

// The largest fragment count of a message that can be joined within `bound`.
constexpr uint16_t LargestJoinableCount(size_t bound) {
  uint16_t count = 1;
  while (count < 0xFFFF && PartialMessageTable::kEntryBytes + PartialMessage::BytesToComplete(count + 1u) <= bound) {
    ++count;
  }
  return count;
}

class DatagramReassembler {
 public:
  // A call's media bundle with a 640x480 key frame is some tens of kilobytes
  // (about a hundred at most, some 80 fragments of 1,306 bytes), a few
  // bundles a second, and a held datagram lives one to two seconds: one source
  // (the peer or the relay that carries the call) needs a few hundred
  // kilobytes. The byte bounds leave several times that, the address's for a
  // few sources behind it, each total (strangers', bound peers') for eight
  // such addresses.
  static constexpr size_t kMaxHeldBytesPerSource = 1u << 20;
  static constexpr size_t kMaxHeldBytesPerAddress = 2u << 20;
  static constexpr size_t kMaxHeldBytes = 16u << 20;
  // A source's messages are partial only while their fragments are on the
  // way, a few at a time, or when one of them was lost; then the message is
  // held for up to two seconds. A stream of 30 video frames a second that
  // lost a fragment of every frame would hold 60; the bound is four times
  // that.
  static constexpr size_t kMaxPartialMessagesPerSource = 256;
  // The most fragments a message can have and still be joined: all of it is
  // held under its source's bound before it completes, and every fragment but
  // the last carries the full chunk. A sender's largest message, a bundle with
  // a 704x576 key frame, stays below the frame's raw size (608,256 bytes, 466
  // fragments), so a claim of more fragments is a forger's alone.
  static constexpr uint16_t kMaxFragmentCount = LargestJoinableCount(kMaxHeldBytesPerSource);

  // Whether a source is a bound peer; asked once for each message that a
  // datagram starts.
  using BoundSourceTest = std::function<bool(const DatagramSource&)>;

  explicit DatagramReassembler(const std::string& logPath) : logPath_(logPath) {}
  DatagramReassembler(const DatagramReassembler&) = delete;
  DatagramReassembler& operator=(const DatagramReassembler&) = delete;

  // The log that the reassembler writes to from now on.
  void SetLogPath(const std::string& logPath) { logPath_.Set(logPath); }

  // Whether the end of a message with the code and datatype is of use alone;
  // without a test none is.
  using TailTest = std::function<bool(uint8_t messageCode, uint8_t datatype)>;

  // Without a test every source is a stranger.
  void SetBoundSourceTest(BoundSourceTest test) { isBound_ = std::move(test); }
  void SetTailTest(TailTest test) { tailOfUse_ = std::move(test); }

  // Files one datagram received at `now` (seconds) from `address`:`port` and
  // appends the messages that it completes, if any, to `out`; the records'
  // buffers pass to the caller. A datagram that fails the header checks, or
  // whose copy its message holds already, is dropped.
  void OnDatagram(const uint8_t* datagram, size_t size, const std::string& address, uint16_t port, int64_t now,
                  std::list<job_unit_context>& out);

  // The partial messages held, and the memory they take.
  const PartialMessageTable& Held() const { return messages_; }

 private:
  void ExpireOldMessages();
  void FileFragment(const DatagramHeader& header, const uint8_t* chunk, const MessageKey& key,
                    std::list<job_unit_context>& out);
  void DeliverTail(const PartialMessage& message, const MessageKey& key, std::list<job_unit_context>& out);
  Holder HolderOf(const MessageKey& key, bool startsMessage) const;
  bool MakeRoom(const DatagramSource& source, size_t bytes, bool startsMessage, Holder holder);
  template <typename Oldest, typename Full>
  bool DropOldestWhile(const DatagramSource& source, Oldest oldest, Full full);
  void ReportDrop(const std::string& address);
  void ReportForgery(const MessageKey& key);
  void ReportUnjoinableCount(const DatagramSource& source, const DatagramHeader& header);

  LogPathHolder logPath_;
  int64_t now_ = 0;
  int64_t lastExpiry_ = 0;
  DropBurst drops_;
  DropBurst forgeries_;
  DropBurst unjoinableCounts_;
  BoundSourceTest isBound_;
  TailTest tailOfUse_;
  PartialMessageTable messages_;
};
