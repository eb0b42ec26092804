#include "common/net/PartialMessageTable.h"

#include <utility>

const PartialMessage* PartialMessageTable::Find(const MessageKey& key) const {
  const auto entry = messages_.find(key);
  return entry == messages_.end() ? nullptr : &entry->second.message;
}

Holder PartialMessageTable::HolderOf(const MessageKey& key) const {
  const auto entry = messages_.find(key);
  return entry == messages_.end() ? Holder::kStranger : entry->second.holder;
}

const PartialMessage& PartialMessageTable::File(const MessageKey& key, std::unique_ptr<NetDataPack> pack,
                                                uint16_t fragmentCount, int64_t now, Holder holder) {
  const auto held = messages_.find(key);
  Entry& entry = held != messages_.end() ? held->second : Start(key, fragmentCount, now, holder);
  const size_t bytes = NetDataPack::HeldSize(pack->header.length);
  entry.message.Add(std::move(pack));
  Count(entry, bytes);
  return entry.message;
}

// Everything that allocates comes first, so that a failed allocation leaves
// the tables as they were (but for an empty scope, which counts as none).
PartialMessageTable::Entry& PartialMessageTable::Start(const MessageKey& key, uint16_t fragmentCount, int64_t now,
                                                       Holder holder) {
  const bool stranger = holder == Holder::kStranger;
  AgeOrder nodes(stranger ? 3 : 2);
  const auto address = stranger ? byAddress_.try_emplace(key.source.address).first : byAddress_.end();
  const auto source = bySource_.try_emplace(key.source).first;
  const auto stored = messages_.try_emplace(key, fragmentCount, now, holder).first;
  Entry& entry = stored->second;
  for (const MessageKey*& node : nodes) node = &stored->first;
  entry.address = address;
  entry.source = source;
  entry.inHolder = MoveToEnd(nodes, ofHolder_[Index(holder)].order);
  if (stranger) entry.inAddress = MoveToEnd(nodes, address->second.order);
  entry.inSource = MoveToEnd(nodes, source->second.order);
  Count(entry, kEntryBytes);
  return entry;
}

void PartialMessageTable::Count(Entry& entry, size_t bytes) {
  entry.bytes += bytes;
  ofHolder_[Index(entry.holder)].bytes += bytes;
  if (entry.holder == Holder::kStranger) entry.address->second.bytes += bytes;
  entry.source->second.bytes += bytes;
}

void PartialMessageTable::Erase(const MessageKey& key) {
  const auto stored = messages_.find(key);
  if (stored == messages_.end()) return;
  Entry& entry = stored->second;
  Scope& ofHolder = ofHolder_[Index(entry.holder)];
  ofHolder.order.erase(entry.inHolder);
  ofHolder.bytes -= entry.bytes;
  if (entry.holder == Holder::kStranger) Leave(byAddress_, entry.address, entry.inAddress, entry.bytes);
  Leave(bySource_, entry.source, entry.inSource, entry.bytes);
  messages_.erase(stored);
}
