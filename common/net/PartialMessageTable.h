#pragma once
// The partial messages being held, found by the key of the message that a
// datagram belongs to, kept in order of age (of their first datagram) over
// all, by source address and by source, so that the oldest of each is found
// without a walk. A new message is the newest in every order. The table counts
// the memory its messages take, in the same three scopes.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "common/net/DatagramSource.h"
#include "common/net/NetDataPack.h"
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

  PartialMessageTable() = default;
  PartialMessageTable(const PartialMessageTable&) = delete;
  PartialMessageTable& operator=(const PartialMessageTable&) = delete;

  // Null when no message is held under `key`.
  const PartialMessage* Find(const MessageKey& key) const;
  // Files a datagram that the message held under `key` accepts; a message of
  // `fragmentCount` fragments starts at `now` when none is held.
  const PartialMessage& File(const MessageKey& key, std::unique_ptr<NetDataPack> pack, uint16_t fragmentCount,
                             int64_t now);
  void Erase(const MessageKey& key);

  // The key of the oldest message held (of an address, of a source); null
  // when there is none.
  const MessageKey* Oldest() const { return all_.order.empty() ? nullptr : all_.order.front(); }
  const MessageKey* OldestOfAddress(const std::string& address) const { return OldestIn(byAddress_, address); }
  const MessageKey* OldestOfSource(const DatagramSource& source) const { return OldestIn(bySource_, source); }

  // The memory the messages take.
  size_t Bytes() const { return all_.bytes; }
  size_t BytesOfAddress(const std::string& address) const { return In(byAddress_, address).bytes; }
  size_t BytesOfSource(const DatagramSource& source) const { return In(bySource_, source).bytes; }
  size_t CountOfSource(const DatagramSource& source) const { return In(bySource_, source).order.size(); }

 private:
  using AgeOrder = std::list<const MessageKey*>;

  // The messages of all, of one address or of one source.
  struct Scope {
    AgeOrder order;
    size_t bytes = 0;
  };

  struct Entry {
    Entry(uint16_t fragmentCount, int64_t now) : message(fragmentCount, now) {}
    PartialMessage message;
    size_t bytes = 0;
    std::map<std::string, Scope>::iterator address;
    std::map<DatagramSource, Scope>::iterator source;
    AgeOrder::iterator inAll;
    AgeOrder::iterator inAddress;
    AgeOrder::iterator inSource;
  };

  Entry& Start(const MessageKey& key, uint16_t fragmentCount, int64_t now);
  void Count(Entry& entry, size_t bytes);

  template <typename Key>
  static const Scope& In(const std::map<Key, Scope>& scopes, const Key& key) {
    static const Scope kEmpty;
    const auto scope = scopes.find(key);
    return scope == scopes.end() ? kEmpty : scope->second;
  }
  template <typename Key>
  static const MessageKey* OldestIn(const std::map<Key, Scope>& scopes, const Key& key) {
    const AgeOrder& order = In(scopes, key).order;
    return order.empty() ? nullptr : order.front();
  }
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

  std::map<MessageKey, Entry> messages_;
  Scope all_;
  std::map<std::string, Scope> byAddress_;
  std::map<DatagramSource, Scope> bySource_;
};
