#include "common/base/Indexable.h"

#include <gtest/gtest.h>

namespace {

// A record whose expiry the test sets, counting its deletions.
class TestRecord : public Indexable {
 public:
  TestRecord(bool expired, int* deletions) : expired_(expired), deletions_(deletions) {}
  ~TestRecord() override { ++*deletions_; }
  bool IsExpired() override { return expired_; }
  void Touch() override {}

 private:
  bool expired_;
  int* deletions_;
};

TEST(IndexableMap, AddStoresUnderAFreeKeyAndRefusesALiveOne) {
  int deletions = 0;
  IndexableMap map;
  auto* first = new TestRecord(false, &deletions);
  EXPECT_TRUE(AddIndexable(map, 7, first));
  auto* second = new TestRecord(false, &deletions);
  EXPECT_FALSE(AddIndexable(map, 7, second));
  EXPECT_EQ(map.at(7), first);
  EXPECT_EQ(deletions, 0);
  delete second;  // still the caller's
  ClearIndexables(map);
  EXPECT_EQ(deletions, 2);
}

TEST(IndexableMap, AddReplacesAnExpiredOrNullEntry) {
  int deletions = 0;
  IndexableMap map;
  map[1] = new TestRecord(true, &deletions);
  map[2] = nullptr;
  auto* fresh = new TestRecord(false, &deletions);
  EXPECT_TRUE(AddIndexable(map, 1, fresh));
  EXPECT_EQ(deletions, 1);
  EXPECT_EQ(map.count(2), 0u);
  auto* other = new TestRecord(false, &deletions);
  map[2] = nullptr;
  EXPECT_TRUE(AddIndexable(map, 2, other));
  ClearIndexables(map);
}

TEST(IndexableMap, PurgeRemovesEveryExpiredAndNullEntryAcrossTheWholeMap) {
  int deletions = 0;
  IndexableMap map;
  map[0xFFFFFFFFu] = new TestRecord(true, &deletions);
  map[1] = new TestRecord(true, &deletions);
  map[2] = new TestRecord(false, &deletions);
  map[3] = nullptr;
  map[4] = new TestRecord(true, &deletions);
  PurgeExpiredIndexables(map);
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(map.begin()->first, 2u);
  EXPECT_EQ(deletions, 3);
  ClearIndexables(map);
}

TEST(IndexableMap, ClearDeletesThePresentRecordsAndEmptiesTheMap) {
  int deletions = 0;
  IndexableMap map;
  map[1] = new TestRecord(false, &deletions);
  map[2] = nullptr;
  ClearIndexables(map);
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(deletions, 1);
}

}  // namespace
