#include "agent/SeenRequestIVs.h"

#include <gtest/gtest.h>

#include <string>

TEST(SeenRequestIVs, RemembersTheNewestOnly) {
  SeenRequestIVs seen;
  EXPECT_TRUE(seen.Remember("iv-0"));
  EXPECT_FALSE(seen.Remember("iv-0"));
  for (size_t i = 1; i < SeenRequestIVs::kCapacity; ++i) EXPECT_TRUE(seen.Remember("iv-" + std::to_string(i)));
  EXPECT_EQ(seen.Size(), SeenRequestIVs::kCapacity);
  EXPECT_FALSE(seen.Remember("iv-0"));
  EXPECT_TRUE(seen.Remember("iv-new"));  // pushes out iv-0
  EXPECT_EQ(seen.Size(), SeenRequestIVs::kCapacity);
  EXPECT_TRUE(seen.Remember("iv-0"));
  EXPECT_FALSE(seen.Remember("iv-new"));
  seen.Clear();
  EXPECT_EQ(seen.Size(), 0u);
  EXPECT_TRUE(seen.Remember("iv-new"));
}
