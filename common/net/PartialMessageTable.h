#pragma once
// The partial messages being held, found by the key of the message that a
// datagram belongs to, kept in order of their last filing by holder (bound
// peers' apart from strangers'), by source address (strangers' only) and by
// source, so that the longest idle of each is found without a walk: a
// message whose fragments are still arriving is never the one that goes to
// make room. The table counts the memory its messages take, every copy of a
// fragment included, in the same scopes.
//
// Whose a message is, is settled when it starts: so bound peers' messages
// never share a scope with strangers' but their source's, and making room
// for a stranger's never pushes a bound peer's out.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "common/net/DatagramHeader.h"
#include "common/net/DatagramSource.h"
#include "common/net/NetDataPack.h"
#include "common/net/PartialMessage.h"

// Datagrams of one sender, session and message number from two sources are
// never joined, nor are datagrams that disagree on their message's fragment
// count or headers: a forged fragment with another count or code is a
// competing message of its own, which neither displaces the genuine
// fragments nor is displaced by them.
struct MessageKey {
  DatagramSource source;
  uint32_t senderID = 0;
  uint32_t sessionID = 0;
  uint32_t group = 0;
  uint16_t fragmentCount = 0;
  uint32_t receiverID = 0;
  uint8_t messageCode = 0;
  uint8_t datatype = 0;

  // The key of the message that a datagram from `source` belongs to.
  static MessageKey Of(const DatagramSource& source, const DatagramHeader& header) {
    return MessageKey{source,
                      header.Sender_ID,
                      header.session_ssrc,
                      header.group_timestamp,
                      header.fragment_count,
                      header.Receiver_ID,
                      header.message_code,
                      header.datatype};
  }
  // Whether both name one sender's message number from one source.
  bool SameNumberAs(const MessageKey& other) const {
    return group == other.group && senderID == other.senderID && sessionID == other.sessionID &&
           !(source < other.source) && !(other.source < source);
  }

  // The numbers first: keys that differ in them are told apart without
  // comparing the address text. Messages of one number sort together.
  bool operator<(const MessageKey& other) const {
    return std::tie(group, senderID, sessionID, source, fragmentCount, receiverID, messageCode, datatype) <
           std::tie(other.group, other.senderID, other.sessionID, other.source, other.fragmentCount, other.receiverID,
                    other.messageCode, other.datatype);
  }
};

// Whose a partial message is.
enum class Holder { kStranger, kBoundPeer };

class PartialMessageTable {
 public:
  // What a message's entry costs beside its fragments: its key with the
  // address text, the entry and its nodes in the index and the three orders.
  static constexpr size_t kEntryBytes = 384;

  PartialMessageTable() = default;
  PartialMessageTable(const PartialMessageTable&) = delete;
  PartialMessageTable& operator=(const PartialMessageTable&) = delete;

  // Null when no message is held under `key`.
  const PartialMessage* Find(const MessageKey& key) const;
  // Whether another message of the key's number (with another fragment count
  // or other headers) is held.
  bool HoldsRivalOf(const MessageKey& key) const;
  // Files a datagram that is no duplicate of a held one into the message held
  // under `key`, which becomes the newest in every order; a message, held for
  // `holder`, starts at `now` when none is held.
  const PartialMessage& File(const MessageKey& key, std::unique_ptr<NetDataPack> pack, int64_t now,
                             Holder holder = Holder::kStranger);
  void Erase(const MessageKey& key);
  // A message that delivered stays, settled, until its source starts a
  // message of another number (then its sender has sent all of it) or it
  // expires: one settled message a source. Settling the key's message lets
  // the source's settled one go.
  void Settle(const MessageKey& key);
  // The settled message of the key's source goes unless it is of the key's
  // number; called when the key's message starts.
  void EndSettlingBefore(const MessageKey& key);
  // Whose the message held under `key` is (a stranger's when none is held).
  Holder HolderOf(const MessageKey& key) const;

  // The key of the message held (of a holder, of strangers at an address, of
  // a source) that was filed into longest ago; null when there is none.
  const MessageKey* Oldest(Holder holder) const { return OldestIn(ofHolder_[Index(holder)].order); }
  const MessageKey* OldestStrangerOfAddress(const std::string& address) const {
    return OldestIn(In(byAddress_, address).order);
  }
  const MessageKey* OldestOfSource(const DatagramSource& source) const { return OldestIn(In(bySource_, source).order); }

  // The memory the messages take.
  size_t Bytes() const { return BytesOf(Holder::kStranger) + BytesOf(Holder::kBoundPeer); }
  size_t BytesOf(Holder holder) const { return ofHolder_[Index(holder)].bytes; }
  size_t StrangerBytesOfAddress(const std::string& address) const { return In(byAddress_, address).bytes; }
  size_t BytesOfSource(const DatagramSource& source) const { return In(bySource_, source).bytes; }
  size_t CountOfSource(const DatagramSource& source) const { return In(bySource_, source).order.size(); }

 private:
  using AgeOrder = std::list<const MessageKey*>;

  // The messages of all, of one address or of one source.
  struct Scope {
    AgeOrder order;
    size_t bytes = 0;
    const MessageKey* settled = nullptr;  // a source's only
  };

  struct Entry {
    Entry(uint16_t fragmentCount, int64_t now, Holder holder) : message(fragmentCount, now), holder(holder) {}
    PartialMessage message;
    Holder holder;
    size_t bytes = 0;
    std::map<std::string, Scope>::iterator address;  // a stranger's only
    std::map<DatagramSource, Scope>::iterator source;
    AgeOrder::iterator inHolder;
    AgeOrder::iterator inAddress;  // a stranger's only
    AgeOrder::iterator inSource;
  };

  Entry& Start(const MessageKey& key, int64_t now, Holder holder);
  // Moves the entry to the newest end of its orders.
  void Touch(Entry& entry);
  // Counts the change of the entry's memory in its scopes.
  void Recount(Entry& entry);
  static size_t Index(Holder holder) { return holder == Holder::kBoundPeer ? 1 : 0; }

  template <typename Key>
  static const Scope& In(const std::map<Key, Scope>& scopes, const Key& key) {
    static const Scope kEmpty;
    const auto scope = scopes.find(key);
    return scope == scopes.end() ? kEmpty : scope->second;
  }
  static const MessageKey* OldestIn(const AgeOrder& order) { return order.empty() ? nullptr : order.front(); }
  // Takes a message out of a scope's order, and the scope when it is empty.
  template <typename Key>
  static void Leave(std::map<Key, Scope>& scopes, typename std::map<Key, Scope>::iterator scope,
                    AgeOrder::iterator position, size_t bytes) {
    scope->second.order.erase(position);
    scope->second.bytes -= bytes;
    if (scope->second.order.empty()) scopes.erase(scope);
  }
  // Moves the first of `nodes` to the end of `order`.
  static AgeOrder::iterator MoveToEnd(AgeOrder& nodes, AgeOrder& order) {
    order.splice(order.end(), nodes, nodes.begin());
    return std::prev(order.end());
  }
  static void MoveToEnd(AgeOrder& order, AgeOrder::iterator node) { order.splice(order.end(), order, node); }

  std::map<MessageKey, Entry> messages_;
  Scope ofHolder_[2];
  std::map<std::string, Scope> byAddress_;
  std::map<DatagramSource, Scope> bySource_;
};
