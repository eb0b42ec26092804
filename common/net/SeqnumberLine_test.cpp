#include "common/net/SeqnumberLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <utility>

#include "common/net/DatagramHeader.h"

namespace {

constexpr uint32_t kTop = 0xFFFFFFFEu;  // the counter's last value before 1

TEST(SeqnumberLine, StepsFollowTheCounterAcrossItsWrap) {
  struct Case {
    uint32_t from;
    uint32_t steps;
    uint32_t to;
  };
  const Case cases[] = {
      {5, 0, 5}, {5, 3, 8}, {kTop - 1, 3, 2}, {kTop, 1, 1}, {0, 1, 1}, {0, 3, 3}, {0xFFFFFFFFu, 2, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SeqnumberLine::Advance(c.from, c.steps), c.to) << c.from << "+" << c.steps;
    EXPECT_EQ(SeqnumberLine::Steps(c.from, c.to), c.steps) << c.from << "->" << c.to;
  }
}

// Which held Seqnumbers follow one another through one: across the wrap, 0
// and 4,294,967,295 only ever first (and only when 4,294,967,294 is not
// held), and never more than the reach on either side.
TEST(SeqnumberLine, HeldStretchesFollowTheCounter) {
  struct Case {
    const char* what;
    std::vector<uint32_t> held;
    uint32_t through;
    uint32_t reach;
    SeqnumberLine::Stretch stretch;
  };
  const Case cases[] = {
      {"alone", {7}, 7, 5, {7, 0, 0}},
      {"a gap on either side", {3, 5, 6, 7, 9}, 6, 5, {5, 1, 1}},
      {"cut at the reach", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 5, 2, {3, 2, 2}},
      {"across the wrap", {kTop - 1, kTop, 1, 2}, kTop, 5, {kTop - 1, 1, 2}},
      {"back across the wrap", {kTop - 1, kTop, 1, 2}, 2, 5, {kTop - 1, 3, 0}},
      {"on across the wrap", {kTop - 1, kTop, 1, 2}, kTop - 1, 5, {kTop - 1, 0, 3}},
      {"0 before 1", {0, 1, 2}, 2, 5, {0, 2, 0}},
      {"4,294,967,295 before 1", {0xFFFFFFFFu, 1, 2}, 1, 5, {0xFFFFFFFFu, 1, 1}},
      {"from 0", {0, 1, 2}, 0, 5, {0, 0, 2}},
      {"4,294,967,294 before 0", {0, kTop, 1}, 1, 5, {kTop, 1, 0}},
      {"nothing before 0", {kTop, 0, 1}, 0, 5, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SeqnumberLine line;
    for (uint32_t seqnumber : c.held) line.Set(seqnumber, 1, 0);
    const SeqnumberLine::Stretch stretch = line.HeldThrough(c.through, c.reach);
    EXPECT_EQ(stretch.first, c.stretch.first) << c.what;
    EXPECT_EQ(stretch.before, c.stretch.before) << c.what;
    EXPECT_EQ(stretch.after, c.stretch.after) << c.what;
  }
}

// Random arrivals at Seqnumbers around the wrap and around 0, each stretch's
// oldest newest copy and latest shadowed copy against a plain walk.
TEST(SeqnumberLine, AnswersAsAWalkOverTheStretchWould) {
  std::mt19937 random(44);
  const uint32_t bases[] = {kTop - 20, 0xFFFFFFFFu, 0, 1000};
  for (uint32_t base : bases) {
    SCOPED_TRACE(base);
    SeqnumberLine line;
    std::map<uint32_t, std::pair<uint64_t, uint64_t>> held;  // newest, latest shadowed
    for (uint64_t arrival = 1; arrival <= 400; ++arrival) {
      const uint32_t seqnumber = SeqnumberLine::Advance(base, random() % 40);
      auto& [newest, shadowed] = held[seqnumber];
      shadowed = newest;
      newest = arrival;
      line.Set(seqnumber, newest, shadowed);
      const uint32_t first = SeqnumberLine::Advance(base, random() % 40);
      const uint32_t count = 1 + random() % 12;
      SeqnumberLine::Extreme oldest{UINT64_MAX, 0};
      SeqnumberLine::Extreme latest{0, 0};
      bool allHeld = true;
      for (uint32_t step = 0, at = first; step < count; ++step, at = NextCounterValue(at)) {
        const auto found = held.find(at);
        if (found == held.end()) {
          allHeld = false;
          break;
        }
        if (found->second.first < oldest.arrival) oldest = {found->second.first, at};
        if (found->second.second > latest.arrival) latest = {found->second.second, at};
      }
      if (!allHeld) continue;
      const SeqnumberLine::Extreme lineOldest = line.Oldest(first, count);
      const SeqnumberLine::Extreme lineLatest = line.LatestShadowed(first, count);
      ASSERT_EQ(lineOldest.arrival, oldest.arrival) << first << "+" << count;
      ASSERT_EQ(lineOldest.seqnumber, oldest.seqnumber) << first << "+" << count;
      ASSERT_EQ(lineLatest.arrival, latest.arrival) << first << "+" << count;
      if (latest.arrival > 0) {
        ASSERT_EQ(lineLatest.seqnumber, latest.seqnumber) << first << "+" << count;
      }
    }
  }
}

// A run of consecutive Seqnumbers takes about two nodes each, as the bound
// on a message's size reckons, scattered ones at most a path each; and no
// setting adds more than it said it would.
TEST(SeqnumberLine, ItsMemoryStaysWithinWhatIsReckoned) {
  const auto setAll = [](SeqnumberLine& line, uint32_t first, uint32_t count, uint32_t spacing) {
    for (uint32_t at = 0; at < count; ++at) {
      const uint32_t seqnumber = SeqnumberLine::Advance(first, at * spacing);
      const size_t before = line.Bytes();
      const size_t added = line.BytesAddedBySetting(seqnumber);
      line.Set(seqnumber, at + 1, 0);
      ASSERT_LE(line.Bytes(), before + added) << seqnumber;
    }
  };
  for (uint32_t first : {1u, kTop - 300, 0u}) {
    SeqnumberLine line;
    setAll(line, first, 600, 1);
    EXPECT_LE(line.Bytes(), SeqnumberLine::MostBytesOfRun(600)) << first;
  }
  SeqnumberLine scattered;
  setAll(scattered, 1, 100, 40000000u);
  EXPECT_LE(scattered.Bytes(), 2 * (100 * 32 + SeqnumberLine::kMostNodesPerSetting) * SeqnumberLine::kNodeBytes);
}

}  // namespace
