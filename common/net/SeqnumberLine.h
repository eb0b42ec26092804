#pragma once
// The Seqnumbers that one partial message holds, placed along the sending
// counter (1, 2, ..., 4,294,967,294, then 1 again; 0 and 4,294,967,295 only
// ever come first, before 1), with what the search for whole messages asks
// of a stretch of them: how far the held ones follow one another through a
// Seqnumber, the oldest newest copy and the latest shadowed copy of a
// stretch. Each answer takes a few walks from the root of a tree over the
// held Seqnumbers, so it grows with the logarithm of what is held: a forger
// who holds a long run and sends copies into it makes each copy cost a few
// dozen walks, not a walk over the run.

#include <cstddef>
#include <cstdint>
#include <vector>

class SeqnumberLine {
 public:
  // Arrivals count from 1 (PartialMessage numbers its filings from 1); 0
  // stands for none.
  struct Extreme {
    uint64_t arrival = 0;
    uint32_t seqnumber = 0;
  };
  // `before` held Seqnumbers follow one another up to one from `first`, and
  // `after` after it.
  struct Stretch {
    uint32_t first = 0;
    uint32_t before = 0;
    uint32_t after = 0;
  };

  // The nodes that `count` consecutive Seqnumbers take at most: on each of
  // the tree's 33 levels, one for every two below and one at either end.
  static constexpr size_t NodesOfRun(size_t count) { return 2 * count + 2 * 33; }
  // The nodes one setting adds at most: 32 new levels above the root, and
  // one on each level below them.
  static constexpr size_t kMostNodesPerSetting = 64;
  static constexpr size_t kNodeBytes = 40;
  // What the line of `count` consecutive Seqnumbers takes at most, with the
  // spare room its storage keeps (up to as much again as it holds).
  static constexpr size_t MostBytesOfRun(size_t count) {
    return 2 * (NodesOfRun(count) + kMostNodesPerSetting) * kNodeBytes;
  }
  // What the first Seqnumber's line takes.
  static constexpr size_t kFirstBytes = 4 * kNodeBytes;

  SeqnumberLine() = default;

  // Files or updates a held Seqnumber: the arrival of its newest copy, and of
  // its latest shadowed one (0 when it holds one copy).
  void Set(uint32_t seqnumber, uint64_t newest, uint64_t latestShadowed);

  // The held Seqnumbers that follow one another through `seqnumber` (held),
  // at most `reach` on either side.
  Stretch HeldThrough(uint32_t seqnumber, uint32_t reach) const;
  // Over the `count` Seqnumbers from `first` along the counter, all held: the
  // one whose newest copy is oldest, and the one with the latest shadowed
  // copy (arrival 0 when none is shadowed).
  Extreme Oldest(uint32_t first, uint32_t count) const;
  Extreme LatestShadowed(uint32_t first, uint32_t count) const;

  // The Seqnumber `steps` after `seqnumber` along the counter, and how many
  // steps lead from `from` to `to`.
  static uint32_t Advance(uint32_t seqnumber, uint32_t steps);
  static uint32_t Steps(uint32_t from, uint32_t to);

  // The memory the line takes, and what setting `seqnumber` adds to it.
  size_t Bytes() const { return nodes_.capacity() * kNodeBytes; }
  size_t BytesAddedBySetting(uint32_t seqnumber) const;

 private:
  static constexpr uint32_t kNoNode = UINT32_MAX;
  struct Node {
    uint64_t oldest = UINT64_MAX;  // the smallest newest arrival below
    uint64_t latestShadowed = 0;
    uint32_t oldestAt = 0;  // positions
    uint32_t latestAt = 0;
    uint32_t held = 0;
    uint32_t child[2] = {kNoNode, kNoNode};
  };
  static_assert(sizeof(Node) == kNodeBytes, "the node's cost");

  // Positions in the tree: a Seqnumber on the counter's cycle at its value
  // less one, 0 and 4,294,967,295 beyond the cycle's end. The tree spans only
  // an aligned block of positions around the held ones, and grows a level at
  // its root when a Seqnumber outside comes: a message's own fragments make
  // a tree of a few levels.
  struct Range {
    uint64_t low;
    uint64_t high;  // included
  };
  static uint32_t PositionOf(uint32_t seqnumber);
  static uint32_t SeqnumberAt(uint32_t position);
  // The stretch from `first` as at most three ranges of positions.
  static size_t RangesOf(uint32_t first, uint32_t count, Range (&ranges)[3]);

  uint32_t NewNode();
  void GrowRoot();
  // The nodes that setting the position adds.
  size_t NodesAddedBySetting(uint64_t position) const;
  Extreme OldestIn(uint32_t node, uint64_t low, uint64_t size, const Range& range) const;
  Extreme LatestShadowedIn(uint32_t node, uint64_t low, uint64_t size, const Range& range) const;
  // The first (last) position of `range` that holds nothing; UINT64_MAX when
  // all of it is held.
  uint64_t FirstMissing(const Range& range) const;
  uint64_t LastMissing(const Range& range) const;
  enum class End { kFirst, kLast };
  // The first or last position of `range` that the subtree at `node`, over
  // `size` positions from `low`, does not hold; kNone when it holds them all.
  uint64_t MissingIn(uint32_t node, uint64_t low, uint64_t size, const Range& range, End end) const;
  uint32_t HeldAfter(uint32_t seqnumber, uint32_t reach) const;
  uint32_t HeldBefore(uint32_t seqnumber, uint32_t reach) const;

  std::vector<Node> nodes_;
  uint32_t root_ = kNoNode;
  uint64_t rootLow_ = 0;
  uint64_t rootSize_ = 0;
};
