#pragma once
// The partial messages being held, found by the key of the message that a
// datagram belongs to, and kept in order of age (of their first datagram) over
// all, by source address and by source, so that the oldest of each is found
// without a walk. A new message is the newest in every order.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <list>
#include <map>
#include <string>
#include <tuple>

#include "common/net/DatagramSource.h"
#include "common/net/HeldBytes.h"
#include "common/net/PartialMessage.h"

// Datagrams of one sender, session and message number from two sources are
// never joined.
struct MessageKey {
  DatagramSource source;
  uint32_t senderID = 0;
  uint32_t sessionID = 0;
  uint32_t group = 0;

  bool operator<(const MessageKey& other) const {
    return std::tie(source, senderID, sessionID, group) <
           std::tie(other.source, other.senderID, other.sessionID, other.group);
  }
};

class PartialMessageTable {
 public:
  // What a message's entry costs beside its datagrams: its key with the
  // address text, the entry and its nodes in the index and the three orders.
  static constexpr size_t kEntryBytes = 384;

  // `held` outlives the table.
  explicit PartialMessageTable(HeldBytes& held) : held_(held) {}
  PartialMessageTable(const PartialMessageTable&) = delete;
  PartialMessageTable& operator=(const PartialMessageTable&) = delete;

  // Null when no message is held under `key`.
  PartialMessage* Find(const MessageKey& key);
  // A new message under a key that holds none.
  PartialMessage& Create(const MessageKey& key, uint16_t fragmentCount, int64_t now);
  void Erase(const MessageKey& key);

  // The key of the oldest message held (of an address, of a source); null
  // when there is none.
  const MessageKey* Oldest() const { return all_.empty() ? nullptr : all_.front(); }
  const MessageKey* OldestOfAddress(const std::string& address) const { return OldestIn(byAddress_, address); }
  const MessageKey* OldestOfSource(const DatagramSource& source) const { return OldestIn(bySource_, source); }

  size_t CountOfSource(const DatagramSource& source) const;

 private:
  using AgeOrder = std::list<const MessageKey*>;

  struct Entry {
    Entry(HeldBytes& held, const DatagramSource& source, uint16_t fragmentCount, int64_t now)
        : share(held, source, kEntryBytes), message(fragmentCount, now) {}
    HeldShare share;
    PartialMessage message;
    AgeOrder::iterator inAll;
    AgeOrder::iterator inAddress;
    AgeOrder::iterator inSource;
  };

  // Moves the first of `nodes` to the end of `order`.
  static AgeOrder::iterator MoveToEnd(AgeOrder& nodes, AgeOrder& order) {
    order.splice(order.end(), nodes, nodes.begin());
    return std::prev(order.end());
  }
  template <typename Scope>
  static void Remove(std::map<Scope, AgeOrder>& orders, const Scope& scope, AgeOrder::iterator position) {
    const auto order = orders.find(scope);
    order->second.erase(position);
    if (order->second.empty()) orders.erase(order);
  }
  template <typename Scope>
  static const MessageKey* OldestIn(const std::map<Scope, AgeOrder>& orders, const Scope& scope) {
    const auto order = orders.find(scope);
    return order == orders.end() || order->second.empty() ? nullptr : order->second.front();
  }

  HeldBytes& held_;
  std::map<MessageKey, Entry> messages_;
  AgeOrder all_;
  std::map<std::string, AgeOrder> byAddress_;
  std::map<DatagramSource, AgeOrder> bySource_;
};
