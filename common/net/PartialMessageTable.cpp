#include "common/net/PartialMessageTable.h"

PartialMessage* PartialMessageTable::Find(const MessageKey& key) {
  const auto entry = messages_.find(key);
  return entry == messages_.end() ? nullptr : &entry->second.message;
}

// Everything that allocates comes first, so that a failed allocation leaves
// the tables as they were (but for an empty order, which counts as none).
PartialMessage& PartialMessageTable::Create(const MessageKey& key, uint16_t fragmentCount, int64_t now) {
  AgeOrder nodes(3);
  AgeOrder& addressOrder = byAddress_[key.source.address];
  AgeOrder& sourceOrder = bySource_[key.source];
  const auto [entry, created] = messages_.try_emplace(key, held_, key.source, fragmentCount, now);
  if (!created) return entry->second.message;
  for (const MessageKey*& node : nodes) node = &entry->first;
  entry->second.inAll = MoveToEnd(nodes, all_);
  entry->second.inAddress = MoveToEnd(nodes, addressOrder);
  entry->second.inSource = MoveToEnd(nodes, sourceOrder);
  return entry->second.message;
}

void PartialMessageTable::Erase(const MessageKey& key) {
  const auto entry = messages_.find(key);
  if (entry == messages_.end()) return;
  all_.erase(entry->second.inAll);
  Remove(byAddress_, key.source.address, entry->second.inAddress);
  Remove(bySource_, key.source, entry->second.inSource);
  messages_.erase(entry);
}

size_t PartialMessageTable::CountOfSource(const DatagramSource& source) const {
  const auto order = bySource_.find(source);
  return order == bySource_.end() ? 0 : order->second.size();
}
