#include "common/net/SeqnumberLine.h"

#include <algorithm>

#include "common/net/DatagramHeader.h"

namespace {

// The values the counter takes in turn, 1 to 4,294,967,294.
constexpr uint64_t kCycle = 0xFFFFFFFEu;
constexpr size_t kFirstNodes = SeqnumberLine::kFirstBytes / SeqnumberLine::kNodeBytes;
constexpr uint64_t kNone = UINT64_MAX;

bool OnCycle(uint32_t seqnumber) { return seqnumber != 0 && seqnumber != 0xFFFFFFFFu; }

}  // namespace

uint32_t SeqnumberLine::PositionOf(uint32_t seqnumber) {
  if (seqnumber == 0) return static_cast<uint32_t>(kCycle);
  return seqnumber == 0xFFFFFFFFu ? seqnumber : seqnumber - 1;
}

uint32_t SeqnumberLine::SeqnumberAt(uint32_t position) {
  if (position < kCycle) return position + 1;
  return position == kCycle ? 0 : 0xFFFFFFFFu;
}

uint32_t SeqnumberLine::Advance(uint32_t seqnumber, uint32_t steps) {
  if (steps == 0) return seqnumber;
  if (!OnCycle(seqnumber)) {
    seqnumber = 1;
    --steps;
  }
  return static_cast<uint32_t>((uint64_t{seqnumber} - 1 + steps) % kCycle + 1);
}

uint32_t SeqnumberLine::Steps(uint32_t from, uint32_t to) {
  if (from == to) return 0;
  if (!OnCycle(from)) return 1 + Steps(1, to);
  return static_cast<uint32_t>((uint64_t{to} + kCycle - from) % kCycle);
}

size_t SeqnumberLine::RangesOf(uint32_t first, uint32_t count, Range (&ranges)[3]) {
  size_t made = 0;
  if (count > 0 && !OnCycle(first)) {
    ranges[made++] = Range{PositionOf(first), PositionOf(first)};
    first = 1;
    --count;
  }
  if (count == 0) return made;
  const uint64_t start = first - 1u;
  if (start + count <= kCycle) {
    ranges[made++] = Range{start, start + count - 1};
  } else {
    ranges[made++] = Range{start, kCycle - 1};
    ranges[made++] = Range{0, start + count - kCycle - 1};
  }
  return made;
}

uint32_t SeqnumberLine::NewNode() {
  nodes_.emplace_back();
  return static_cast<uint32_t>(nodes_.size() - 1);
}

// The root's block doubles, aligned, with the old root on its side.
void SeqnumberLine::GrowRoot() {
  const uint64_t size = rootSize_ * 2;
  const uint64_t low = rootLow_ / size * size;
  const uint32_t grown = NewNode();
  Node& root = nodes_[grown];
  root = nodes_[root_];
  root.child[0] = root.child[1] = kNoNode;
  root.child[rootLow_ == low ? 0 : 1] = root_;
  root_ = grown;
  rootLow_ = low;
  rootSize_ = size;
}

size_t SeqnumberLine::NodesAddedBySetting(uint64_t position) const {
  if (root_ == kNoNode) return 1;
  uint64_t low = rootLow_;
  uint64_t size = rootSize_;
  size_t levels = 0;
  while (position < low || position >= low + size) {
    size *= 2;
    low = low / size * size;
    ++levels;
  }
  if (levels > 0) {
    // The new levels, and at most a new node on every level below them.
    size_t below = 0;
    while ((uint64_t{1} << below) < size) ++below;
    return levels + below;
  }
  size_t added = 0;
  for (uint32_t at = root_; size > 1;) {
    size /= 2;
    const uint32_t side = position >= low + size ? 1 : 0;
    low += side * size;
    at = at == kNoNode ? kNoNode : nodes_[at].child[side];
    if (at == kNoNode) ++added;
  }
  return added;
}

size_t SeqnumberLine::BytesAddedBySetting(uint32_t seqnumber) const {
  const size_t needed = NodesAddedBySetting(PositionOf(seqnumber));
  const size_t capacity = nodes_.capacity();
  if (capacity - nodes_.size() >= needed) return 0;
  return (std::max({2 * capacity, nodes_.size() + needed, kFirstNodes}) - capacity) * kNodeBytes;
}

void SeqnumberLine::Set(uint32_t seqnumber, uint64_t newest, uint64_t latestShadowed) {
  const uint64_t position = PositionOf(seqnumber);
  const size_t needed = NodesAddedBySetting(position);
  if (nodes_.capacity() - nodes_.size() < needed) {
    nodes_.reserve(std::max({2 * nodes_.capacity(), nodes_.size() + needed, kFirstNodes}));
  }
  if (root_ == kNoNode) {
    root_ = NewNode();
    rootLow_ = position;
    rootSize_ = 1;
  }
  while (position < rootLow_ || position >= rootLow_ + rootSize_) GrowRoot();
  uint32_t path[34];
  size_t depth = 0;
  uint32_t at = root_;
  path[depth++] = at;
  for (uint64_t low = rootLow_, size = rootSize_; size > 1;) {
    size /= 2;
    const uint32_t side = position >= low + size ? 1 : 0;
    low += side * size;
    if (nodes_[at].child[side] == kNoNode) {
      const uint32_t added = NewNode();
      nodes_[at].child[side] = added;
    }
    at = nodes_[at].child[side];
    path[depth++] = at;
  }
  Node& leaf = nodes_[at];
  leaf.oldest = newest;
  leaf.latestShadowed = latestShadowed;
  leaf.oldestAt = leaf.latestAt = static_cast<uint32_t>(position);
  leaf.held = 1;
  for (size_t up = depth - 1; up-- > 0;) {
    Node& node = nodes_[path[up]];
    node.oldest = UINT64_MAX;
    node.latestShadowed = 0;
    node.held = 0;
    for (uint32_t child : node.child) {
      if (child == kNoNode) continue;
      const Node& below = nodes_[child];
      if (below.oldest < node.oldest) {
        node.oldest = below.oldest;
        node.oldestAt = below.oldestAt;
      }
      if (below.latestShadowed > node.latestShadowed) {
        node.latestShadowed = below.latestShadowed;
        node.latestAt = below.latestAt;
      }
      node.held += below.held;
    }
  }
}

SeqnumberLine::Extreme SeqnumberLine::OldestIn(uint32_t at, uint64_t low, uint64_t size, const Range& range) const {
  const Node& node = nodes_[at];
  if (range.low <= low && low + size - 1 <= range.high) return Extreme{node.oldest, node.oldestAt};
  Extreme best{UINT64_MAX, 0};
  const uint64_t half = size / 2;
  for (uint32_t side : {0u, 1u}) {
    const uint64_t childLow = low + side * half;
    if (node.child[side] == kNoNode || range.high < childLow || range.low > childLow + half - 1) continue;
    const Extreme found = OldestIn(node.child[side], childLow, half, range);
    if (found.arrival < best.arrival) best = found;
  }
  return best;
}

SeqnumberLine::Extreme SeqnumberLine::LatestShadowedIn(uint32_t at, uint64_t low, uint64_t size,
                                                       const Range& range) const {
  const Node& node = nodes_[at];
  if (range.low <= low && low + size - 1 <= range.high) return Extreme{node.latestShadowed, node.latestAt};
  Extreme best{0, 0};
  const uint64_t half = size / 2;
  for (uint32_t side : {0u, 1u}) {
    const uint64_t childLow = low + side * half;
    if (node.child[side] == kNoNode || range.high < childLow || range.low > childLow + half - 1) continue;
    const Extreme found = LatestShadowedIn(node.child[side], childLow, half, range);
    if (found.arrival > best.arrival) best = found;
  }
  return best;
}

// Children are looked at from the end sought: the first missing position
// lies in the lower half unless that half holds all of its share of the range.
uint64_t SeqnumberLine::MissingIn(uint32_t at, uint64_t low, uint64_t size, const Range& range, End end) const {
  const Node& node = nodes_[at];
  if (node.held == size) return kNone;
  const uint64_t half = size / 2;
  const uint32_t sides[2] = {end == End::kFirst ? 0u : 1u, end == End::kFirst ? 1u : 0u};
  for (uint32_t side : sides) {
    const uint64_t childLow = low + side * half;
    const uint64_t childHigh = childLow + half - 1;
    if (range.high < childLow || range.low > childHigh) continue;
    if (node.child[side] == kNoNode) {
      return end == End::kFirst ? std::max(childLow, range.low) : std::min(childHigh, range.high);
    }
    const uint64_t found = MissingIn(node.child[side], childLow, half, range, end);
    if (found != kNone) return found;
  }
  return kNone;
}

// Positions outside the root's block hold nothing.
uint64_t SeqnumberLine::FirstMissing(const Range& range) const {
  if (root_ == kNoNode || range.low < rootLow_) return range.low;
  const uint64_t end = rootLow_ + rootSize_;
  if (range.low < end) {
    const uint64_t found = MissingIn(root_, rootLow_, rootSize_, range, End::kFirst);
    if (found != kNone) return found;
  }
  return range.high >= end ? std::max(range.low, end) : kNone;
}

uint64_t SeqnumberLine::LastMissing(const Range& range) const {
  const uint64_t end = rootLow_ + rootSize_;
  if (root_ == kNoNode || range.high >= end) return range.high;
  if (range.high >= rootLow_) {
    const uint64_t found = MissingIn(root_, rootLow_, rootSize_, range, End::kLast);
    if (found != kNone) return found;
  }
  return range.low < rootLow_ ? std::min(range.high, rootLow_ - 1) : kNone;
}

// Along the cycle from the Seqnumber that follows, across its end.
uint32_t SeqnumberLine::HeldAfter(uint32_t seqnumber, uint32_t reach) const {
  if (reach == 0) return 0;
  const uint64_t start = PositionOf(NextCounterValue(seqnumber));
  const uint64_t toEnd = std::min<uint64_t>(reach, kCycle - start);
  const uint64_t missing = FirstMissing(Range{start, start + toEnd - 1});
  if (missing != kNone) return static_cast<uint32_t>(missing - start);
  if (toEnd == reach) return reach;
  const uint64_t wrapped = FirstMissing(Range{0, reach - toEnd - 1});
  return static_cast<uint32_t>(toEnd + (wrapped != kNone ? wrapped : reach - toEnd));
}

// Back along the cycle from a Seqnumber on it, across its start.
uint32_t SeqnumberLine::HeldBefore(uint32_t seqnumber, uint32_t reach) const {
  if (reach == 0) return 0;
  const uint64_t start = PositionOf(seqnumber);
  const uint64_t toStart = std::min<uint64_t>(reach, start);
  if (toStart > 0) {
    const uint64_t missing = LastMissing(Range{start - toStart, start - 1});
    if (missing != kNone) return static_cast<uint32_t>(start - 1 - missing);
  }
  if (toStart == reach) return reach;
  const uint64_t rest = reach - toStart;
  const uint64_t wrapped = LastMissing(Range{kCycle - rest, kCycle - 1});
  return static_cast<uint32_t>(toStart + (wrapped != kNone ? kCycle - 1 - wrapped : rest));
}

// Before 1 comes 4,294,967,294 when it is held, else 0 or 4,294,967,295
// (a counter that started there); nothing comes before those two.
SeqnumberLine::Stretch SeqnumberLine::HeldThrough(uint32_t seqnumber, uint32_t reach) const {
  Stretch stretch;
  stretch.first = seqnumber;
  stretch.after = HeldAfter(seqnumber, reach);
  if (!OnCycle(seqnumber)) return stretch;
  stretch.before = HeldBefore(seqnumber, reach);
  stretch.first = static_cast<uint32_t>((uint64_t{seqnumber} - 1 + kCycle - stretch.before) % kCycle + 1);
  if (stretch.first != 1 || stretch.before == reach) return stretch;
  for (uint32_t start : {0u, 0xFFFFFFFFu}) {
    const uint64_t position = PositionOf(start);
    if (FirstMissing(Range{position, position}) == kNone) {
      stretch.first = start;
      ++stretch.before;
      break;
    }
  }
  return stretch;
}

SeqnumberLine::Extreme SeqnumberLine::Oldest(uint32_t first, uint32_t count) const {
  Range ranges[3];
  Extreme best{UINT64_MAX, 0};
  for (size_t at = 0, made = RangesOf(first, count, ranges); at < made; ++at) {
    if (root_ == kNoNode || ranges[at].high < rootLow_ || ranges[at].low >= rootLow_ + rootSize_) continue;
    const Extreme found = OldestIn(root_, rootLow_, rootSize_, ranges[at]);
    if (found.arrival < best.arrival) best = found;
  }
  best.seqnumber = SeqnumberAt(best.seqnumber);
  return best;
}

SeqnumberLine::Extreme SeqnumberLine::LatestShadowed(uint32_t first, uint32_t count) const {
  Range ranges[3];
  Extreme best{0, 0};
  for (size_t at = 0, made = RangesOf(first, count, ranges); at < made; ++at) {
    if (root_ == kNoNode || ranges[at].high < rootLow_ || ranges[at].low >= rootLow_ + rootSize_) continue;
    const Extreme found = LatestShadowedIn(root_, rootLow_, rootSize_, ranges[at]);
    if (found.arrival > best.arrival) best = found;
  }
  best.seqnumber = SeqnumberAt(best.seqnumber);
  return best;
}
