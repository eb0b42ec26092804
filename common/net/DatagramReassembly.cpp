#include "common/net/DatagramReassembly.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "common/base/Log.h"
#include "common/base/MallocBytes.h"
#include "common/net/NetDataPack.h"
#include "common/net/PartialMessage.h"

namespace {

// A partial message lives as long as the datagram filed into it last would:
// until it is more than one whole second old. One from the future (the clock
// was set back) is stale too.
bool IsExpired(int64_t lastArrival, int64_t now) { return now - lastArrival > 1 || now < lastArrival; }

// Appends the record of a message (or of its end, from `tailOffset` on)
// whose first fragment carried `first`; the record takes `data` over.
void Deliver(const DatagramHeader& first, const DatagramSource& source, MallocBytes data, size_t length,
             std::list<job_unit_context>& out, uint32_t tailOffset = 0) {
  job_unit_context message;
  message.group_timestamp = first.group_timestamp;
  message.Seqnumber = first.Seqnumber;
  message.Sender_ID = first.Sender_ID;
  message.Receiver_ID = first.Receiver_ID;
  message.fragment_count = first.fragment_count;
  message.message_code = first.message_code;
  message.datatype = first.datatype;
  message.remote_port = source.port;
  message.Str = source.address;
  message.session_ssrc = first.session_ssrc;
  message.length = static_cast<uint32_t>(length);
  message.data_buffer = data.get();
  message.tail_offset = tailOffset;
  out.push_back(std::move(message));
  data.release();
}

void DeliverWhole(const DatagramHeader& header, const uint8_t* chunk, const DatagramSource& source,
                  std::list<job_unit_context>& out) {
  MallocBytes data(static_cast<uint8_t*>(std::malloc(header.length > 0 ? header.length : 1)));
  if (!data) return;
  if (header.length > 0) std::memcpy(data.get(), chunk, header.length);
  Deliver(header, source, std::move(data), header.length, out);
}

}  // namespace

void DatagramReassembler::OnDatagram(const uint8_t* datagram, size_t size, const std::string& address,
                                     uint16_t port, int64_t now, std::list<job_unit_context>& out) {
  now_ = now;
  ExpireOldMessages();
  DatagramHeader header;
  // A fragment count of 0 can never be reached.
  if (!ParseDatagramHeader(datagram, size, header) || header.fragment_count == 0) return;
  const uint8_t* chunk = datagram + kDatagramHeaderSize;
  const DatagramSource source{address, port};
  try {
    if (header.fragment_count == 1) {
      DeliverWhole(header, chunk, source, out);
      return;
    }
    if (header.fragment_count > kMaxFragmentCount) {
      ReportUnjoinableCount(source, header);
      return;
    }
    FileFragment(header, chunk, MessageKey::Of(source, header), out);
  } catch (const std::bad_alloc&) {
    LogToFileRaw("a+", logPath_.Get().c_str(),
                 " catch(...) NetDatagramModule::AddSessionPacket::UserList.insert FAILED::user=(%u) :::::: "
                 "session_ssrc=(%u)    \n",
                 header.Sender_ID, header.session_ssrc);
  }
}

// Once a second: the expired messages are the longest idle ones of each
// holder.
void DatagramReassembler::ExpireOldMessages() {
  if (now_ == lastExpiry_) return;
  lastExpiry_ = now_;
  for (Holder holder : {Holder::kStranger, Holder::kBoundPeer}) {
    for (const MessageKey* oldest = messages_.Oldest(holder);
         oldest != nullptr && IsExpired(messages_.Find(*oldest)->LastArrival(), now_);
         oldest = messages_.Oldest(holder)) {
      messages_.Erase(*oldest);
    }
  }
}

Holder DatagramReassembler::HolderOf(const MessageKey& key, bool startsMessage) const {
  if (!startsMessage) return messages_.HolderOf(key);
  return isBound_ && isBound_(key.source) ? Holder::kBoundPeer : Holder::kStranger;
}

void DatagramReassembler::FileFragment(const DatagramHeader& header, const uint8_t* chunk, const MessageKey& key,
                                       std::list<job_unit_context>& out) {
  const PartialMessage* held = messages_.Find(key);
  const PartialMessage::Arrival arrival =
      held != nullptr ? held->Classify(header, chunk) : PartialMessage::Arrival::kNewSeqnumber;
  if (arrival == PartialMessage::Arrival::kDuplicate) return;
  const bool startsMessage = held == nullptr;
  if (startsMessage) messages_.EndSettlingBefore(key);
  if (arrival == PartialMessage::Arrival::kOtherCopy || (startsMessage && messages_.HoldsRivalOf(key))) {
    ReportForgery(key);
  }
  const Holder holder = HolderOf(key, startsMessage);
  const size_t bytes = startsMessage
                           ? PartialMessageTable::kEntryBytes + PartialMessage::FirstFilingBytes(header.length)
                           : held->FilingBytes(header, arrival);
  if (!MakeRoom(key.source, bytes, startsMessage, holder)) return;
  // Making room may have dropped the message's earlier fragments: then it
  // can never complete.
  if (!startsMessage && messages_.Find(key) == nullptr) return;
  std::unique_ptr<NetDataPack> pack(new (std::nothrow) NetDataPack(header, chunk));
  if (!pack || !pack->HasPayload()) return;
  const PartialMessage& message = messages_.File(key, std::move(pack), now_, holder);
  std::vector<PartialMessage::Joined> joins = message.JoinsOfLast();
  if (joins.empty()) {
    DeliverTail(message, key, out);
    return;
  }
  // A join may be a forger's, made with genuine fragments while the others
  // are still on the way, so what it was made of stays: a message of one copy
  // each settles until its sender has gone on to another message, one that
  // holds competing copies stays until it expires.
  if (message.IsOneRun()) messages_.Settle(key);
  // Every join goes on: nothing here tells a forger's join from the
  // genuine one, and the receive gate decrypts and checks each whole message
  // (a session's replay window opens one per number and refuses the joins
  // after it before decrypting them). A message whose buffer cannot be
  // allocated is lost.
  for (PartialMessage::Joined& joined : joins) {
    if (joined.data) Deliver(joined.first, key.source, std::move(joined.data), joined.length, out);
  }
}

void DatagramReassembler::DeliverTail(const PartialMessage& message, const MessageKey& key,
                                      std::list<job_unit_context>& out) {
  if (!tailOfUse_ || !tailOfUse_(key.messageCode, key.datatype)) return;
  std::optional<PartialMessage::Tail> tail = message.TailOfLast();
  if (!tail || !tail->joined.data) return;
  Deliver(tail->joined.first, key.source, std::move(tail->joined.data), tail->joined.length, out,
          static_cast<uint32_t>(tail->offset));
}

// A source makes room among its own messages; beyond that a stranger only
// among strangers' (of its address, of all), and a bound peer among bound
// peers'.
bool DatagramReassembler::MakeRoom(const DatagramSource& source, size_t bytes, bool startsMessage, Holder holder) {
  const bool stranger = holder == Holder::kStranger;
  const auto ofSource = [&] { return messages_.OldestOfSource(source); };
  const auto ofAddress = [&] { return messages_.OldestStrangerOfAddress(source.address); };
  const auto ofHolder = [&] { return messages_.Oldest(holder); };
  const auto sourceHoldsMostMessages = [&] {
    return startsMessage && messages_.CountOfSource(source) >= kMaxPartialMessagesPerSource;
  };
  const auto sourceFull = [&] { return messages_.BytesOfSource(source) + bytes > kMaxHeldBytesPerSource; };
  const auto addressFull = [&] {
    return stranger && messages_.StrangerBytesOfAddress(source.address) + bytes > kMaxHeldBytesPerAddress;
  };
  const auto holderFull = [&] { return messages_.BytesOf(holder) + bytes > kMaxHeldBytes; };
  return DropOldestWhile(source, ofSource, sourceHoldsMostMessages) && DropOldestWhile(source, ofSource, sourceFull) &&
         DropOldestWhile(source, ofAddress, addressFull) && DropOldestWhile(source, ofHolder, holderFull);
}

template <typename Oldest, typename Full>
bool DatagramReassembler::DropOldestWhile(const DatagramSource& source, Oldest oldest, Full full) {
  while (full()) {
    const MessageKey* key = oldest();
    if (key == nullptr) return false;
    ReportDrop(source.address);
    messages_.Erase(*key);
  }
  return true;
}

void DatagramReassembler::ReportDrop(const std::string& address) {
  if (!drops_.Count(now_)) return;
  LogToFile("a+", logPath_,
            " [WARNING] datagram reassembly full: dropping the oldest partial messages (new datagram from %s); "
            "%llu dropped in the burst before ",
            address.c_str(), static_cast<unsigned long long>(drops_.PreviousBurstSize()));
}

void DatagramReassembler::ReportForgery(const MessageKey& key) {
  if (!forgeries_.Count(now_)) return;
  LogToFile("a+", logPath_,
            " [WARNING] datagram reassembly: fragments claiming %s:%u (sender %u, session %u, message %u) contradict "
            "held ones (other bytes under one Seqnumber, or another fragment count or headers): a forger may be "
            "sending them; every copy competes; %llu in the burst before ",
            key.source.address.c_str(), key.source.port, key.senderID, key.sessionID, key.group,
            static_cast<unsigned long long>(forgeries_.PreviousBurstSize()));
}

void DatagramReassembler::ReportUnjoinableCount(const DatagramSource& source, const DatagramHeader& header) {
  if (!unjoinableCounts_.Count(now_)) return;
  LogToFile("a+", logPath_,
            " [WARNING] datagram reassembly: fragments claiming %s:%u (sender %u, session %u, message %u) count %u "
            "fragments, more than a source's bound can hold (%u): no sender writes such a message, so they are "
            "dropped; %llu in the burst before ",
            source.address.c_str(), source.port, header.Sender_ID, header.session_ssrc, header.group_timestamp,
            header.fragment_count, static_cast<unsigned>(kMaxFragmentCount),
            static_cast<unsigned long long>(unjoinableCounts_.PreviousBurstSize()));
}
