#include "agent/SourceBuckets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A table of one set, so that every address competes for the same four
// entries whatever the hash. A newcomer is made with 0.5 tokens; a found
// bucket is then marked with 9, so each step shows whether its address was
// still in the table.
struct Step {
  int64_t at;
  const char* source;
  bool known;
  bool newcomer;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};

const Case kCases[] = {
    {"an address finds the bucket it left",
     {{0, "a", false, true}, {1, "a", false, false}, {2, "b", false, true}, {3, "a", false, false}}},
    {"a full set lets its least recently used stranger go",
     {{0, "a", false, true},
      {1, "b", false, true},
      {2, "c", false, true},
      {3, "d", false, true},
      {4, "a", false, false},
      {5, "e", false, true},  // b was the least recently used
      {6, "a", false, false},
      {7, "b", false, true},  // back as a newcomer, in c's place
      {8, "d", false, false},
      {9, "c", false, true}}},
    {"strangers push out strangers, not a known sender",
     {{0, "k", true, true},
      {1, "a", false, true},
      {2, "b", false, true},
      {3, "c", false, true},
      {4, "d", false, true},
      {5, "e", false, true},
      {6, "f", false, true},
      {7, "k", true, false},
      {8, "a", false, true}}},
};

TEST(SourceBuckets, KeepsABucketPerAddressInFixedRoom) {
  for (const Case& c : kCases) {
    SourceBuckets table(SourceBuckets::kWays, 42);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      TokenBucket& bucket = table.Find(step.source, step.known, 0.5, step.at);
      EXPECT_DOUBLE_EQ(bucket.tokens, step.newcomer ? 0.5 : 9) << c.name << ", step " << i;
      bucket.tokens = 9;
    }
  }
}

TEST(SourceBuckets, AFloodOfAddressesStaysInTheTableAndFindsWhatItLeft) {
  SourceBuckets table(1000, 7);
  EXPECT_EQ(table.Capacity(), 1000u);
  table.Find("10.0.0.1", true, 20, 0).tokens = 3;
  for (int i = 0; i < 100'000; ++i)
    table.Find("198.51." + std::to_string(i / 256) + "." + std::to_string(i % 256), false, 0.5, i);
  EXPECT_EQ(table.Size(), table.Capacity());
  EXPECT_DOUBLE_EQ(table.Find("10.0.0.1", true, 20, 100'000).tokens, 3) << "a known sender keeps its bucket";
}

}  // namespace
