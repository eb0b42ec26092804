#include "common/net/PartialMessageTable.h"

#include <utility>

const PartialMessage* PartialMessageTable::Find(const MessageKey& key) const {
  const auto entry = messages_.find(key);
  return entry == messages_.end() ? nullptr : &entry->second.message;
}

// Messages of one number sort next to one another.
bool PartialMessageTable::HoldsRivalOf(const MessageKey& key) const {
  auto at = messages_.lower_bound(key);
  if (at != messages_.begin() && std::prev(at)->first.SameNumberAs(key)) return true;
  if (at != messages_.end() && !(key < at->first)) ++at;  // the key's own message
  return at != messages_.end() && at->first.SameNumberAs(key);
}

Holder PartialMessageTable::HolderOf(const MessageKey& key) const {
  const auto entry = messages_.find(key);
  return entry == messages_.end() ? Holder::kStranger : entry->second.holder;
}

const PartialMessage& PartialMessageTable::File(const MessageKey& key, std::unique_ptr<NetDataPack> pack, int64_t now,
                                                Holder holder) {
  const auto held = messages_.find(key);
  Entry& entry = held != messages_.end() ? held->second : Start(key, now, holder);
  Touch(entry);
  entry.message.Add(std::move(pack), now);
  Recount(entry);
  return entry.message;
}

// Everything that allocates comes first, so that a failed allocation leaves
// the tables as they were (but for an empty scope, which counts as none).
PartialMessageTable::Entry& PartialMessageTable::Start(const MessageKey& key, int64_t now, Holder holder) {
  const bool stranger = holder == Holder::kStranger;
  AgeOrder nodes(stranger ? 3 : 2);
  const auto address = stranger ? byAddress_.try_emplace(key.source.address).first : byAddress_.end();
  const auto source = bySource_.try_emplace(key.source).first;
  const auto stored = messages_.try_emplace(key, key.fragmentCount, now, holder).first;
  Entry& entry = stored->second;
  for (const MessageKey*& node : nodes) node = &stored->first;
  entry.address = address;
  entry.source = source;
  entry.inHolder = MoveToEnd(nodes, ofHolder_[Index(holder)].order);
  if (stranger) entry.inAddress = MoveToEnd(nodes, address->second.order);
  entry.inSource = MoveToEnd(nodes, source->second.order);
  Recount(entry);
  return entry;
}

void PartialMessageTable::Touch(Entry& entry) {
  MoveToEnd(ofHolder_[Index(entry.holder)].order, entry.inHolder);
  if (entry.holder == Holder::kStranger) MoveToEnd(entry.address->second.order, entry.inAddress);
  MoveToEnd(entry.source->second.order, entry.inSource);
}

// The scopes' byte counts take the difference; a copy pushed out of a full
// Seqnumber makes it smaller.
void PartialMessageTable::Recount(Entry& entry) {
  const size_t bytes = kEntryBytes + entry.message.Bytes();
  const auto update = [&](size_t& total) { total = total - entry.bytes + bytes; };
  update(ofHolder_[Index(entry.holder)].bytes);
  if (entry.holder == Holder::kStranger) update(entry.address->second.bytes);
  update(entry.source->second.bytes);
  entry.bytes = bytes;
}

void PartialMessageTable::Settle(const MessageKey& key) {
  const auto stored = messages_.find(key);
  if (stored == messages_.end()) return;
  Scope& source = stored->second.source->second;
  if (source.settled != nullptr && source.settled != &stored->first) Erase(*source.settled);
  source.settled = &stored->first;
}

void PartialMessageTable::EndSettlingBefore(const MessageKey& key) {
  const auto source = bySource_.find(key.source);
  if (source == bySource_.end() || source->second.settled == nullptr) return;
  if (!source->second.settled->SameNumberAs(key)) Erase(*source->second.settled);
}

void PartialMessageTable::Erase(const MessageKey& key) {
  const auto stored = messages_.find(key);
  if (stored == messages_.end()) return;
  Entry& entry = stored->second;
  if (entry.source->second.settled == &stored->first) entry.source->second.settled = nullptr;
  Scope& ofHolder = ofHolder_[Index(entry.holder)];
  ofHolder.order.erase(entry.inHolder);
  ofHolder.bytes -= entry.bytes;
  if (entry.holder == Holder::kStranger) Leave(byAddress_, entry.address, entry.inAddress, entry.bytes);
  Leave(bySource_, entry.source, entry.inSource, entry.bytes);
  messages_.erase(stored);
}
