#include "common/net/PartialMessage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

// The fragments in sending order. Numbers are taken in ascending order,
// starting after the widest gap between neighbours on the circle of 32-bit
// values, so that 4,294,967,294 comes before the 1 and 2 that follow it across
// the counter's wrap.
std::vector<const NetDataPack*> InSendingOrder(const std::map<uint32_t, std::unique_ptr<NetDataPack>>& fragments) {
  std::vector<const NetDataPack*> ordered;
  std::vector<uint32_t> numbers;
  for (const auto& [number, pack] : fragments) {
    ordered.push_back(pack.get());
    numbers.push_back(number);
  }
  if (ordered.size() < 2) return ordered;
  size_t start = 0;
  uint32_t widest = numbers.front() - numbers.back();  // the gap that closes the circle
  for (size_t i = 1; i < numbers.size(); ++i) {
    const uint32_t gap = numbers[i] - numbers[i - 1];
    if (gap > widest) {
      widest = gap;
      start = i;
    }
  }
  std::rotate(ordered.begin(), ordered.begin() + static_cast<std::ptrdiff_t>(start), ordered.end());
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
