#include "common/net/PartialMessage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

// The fragments (at least one) in sending order. Numbers are taken in
// ascending order, starting after the widest gap between neighbours on the
// circle of 32-bit values, so that 4,294,967,294 comes before the 1 and 2 that
// follow it across the counter's wrap.
std::vector<const NetDataPack*> InSendingOrder(const std::map<uint32_t, std::unique_ptr<NetDataPack>>& fragments) {
  auto start = fragments.begin();
  uint32_t widest = fragments.begin()->first - fragments.rbegin()->first;  // the gap that closes the circle
  for (auto previous = fragments.begin(), next = std::next(previous); next != fragments.end(); previous = next++) {
    const uint32_t gap = next->first - previous->first;
    if (gap > widest) {
      widest = gap;
      start = next;
    }
  }
  std::vector<const NetDataPack*> ordered;
  ordered.reserve(fragments.size());
  for (auto entry = start; entry != fragments.end(); ++entry) ordered.push_back(entry->second.get());
  for (auto entry = fragments.begin(); entry != start; ++entry) ordered.push_back(entry->second.get());
  return ordered;
}

}  // namespace

PartialMessage::Joined PartialMessage::Join() const {
  const std::vector<const NetDataPack*> ordered = InSendingOrder(fragments_);
  Joined joined;
  joined.first = ordered.front()->header;
  for (const NetDataPack* pack : ordered) joined.length += pack->header.length;
  joined.data.reset(static_cast<uint8_t*>(std::malloc(std::max<size_t>(joined.length, 1))));
  if (!joined.data) return joined;
  size_t offset = 0;
  for (const NetDataPack* pack : ordered) {
    if (pack->header.length > 0) std::memcpy(joined.data.get() + offset, pack->payload.get(), pack->header.length);
    offset += pack->header.length;
  }
  return joined;
}
