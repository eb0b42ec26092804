#include "client/engine/JumboTextMap.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/HeapInUse.h"

namespace {

constexpr time_t kTwoHours = 7200;
// Blocks of entries let go that the allocator keeps at hand for the next
// request count as in use: a few of each size.
constexpr size_t kAllocatorCacheBytes = 16 * 1024;

// Every bridge request files its text under a session id of its own, and an
// entry stays for hours: a flood of them keeps the newest within the bounds,
// at the memory they are counted at.
TEST(JumboTextMap, AFloodOfTextsKeepsTheNewestWithinTheBounds) {
  struct Case {
    const char* what;
    size_t textLength;
  };
  for (const Case& flood : {Case{"short texts", 300}, Case{"100 KiB texts", 100 * 1024}}) {
    JumboTextMap map;
    const size_t heapBefore = HeapBytesInUse();
    for (uint32_t session = 1; session <= 1000; ++session)
      map.Store(session, 7, std::string(flood.textLength, 'j'), 1000 + session, kTwoHours);
    EXPECT_LE(map.Size(), JumboTextMap::kMaxEntries) << flood.what;
    EXPECT_LE(map.Bytes(), JumboTextMap::kMaxBytes) << flood.what;
    EXPECT_LE(HeapBytesInUse() - heapBefore, map.Bytes() + kAllocatorCacheBytes) << flood.what;
    EXPECT_NE(map.Find(1000), nullptr) << flood.what << ": the newest stays";
    EXPECT_EQ(map.Find(1), nullptr) << flood.what << ": the oldest went";
  }
}

TEST(JumboTextMap, AFullMapStillKeepsTheFirstTextOfASession) {
  JumboTextMap map;
  for (uint32_t session = 1; session <= JumboTextMap::kMaxEntries; ++session)
    map.Store(session, 7, "text", 1000 + session, kTwoHours);
  map.Store(5, 8, "second", 2000, kTwoHours);
  ASSERT_NE(map.Find(5), nullptr);
  EXPECT_EQ(map.Find(5)->text, "text");
  EXPECT_NE(map.Find(1), nullptr) << "nothing had to go";
}

}  // namespace
