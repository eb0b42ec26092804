#include "testsupport/netfault/HeldPackets.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class HeldPacketsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(held_packets_init(&held_, 8)); }
  void TearDown() override { held_packets_free(&held_); }

  std::vector<uint32_t> PopAll() {
    std::vector<uint32_t> ids;
    held_packet packet{};
    while (held_packets_pop(&held_, &packet)) ids.push_back(packet.id);
    return ids;
  }

  held_packets held_{};
};

TEST_F(HeldPacketsTest, GivesTheEarliestFirstAndTiesInArrivalOrder) {
  // (release, arrival, id): ids 4 and 5 are due together, 5 came first.
  const held_packet packets[] = {{300, 0, 1}, {100, 1, 2}, {200, 2, 3}, {150, 4, 4}, {150, 3, 5}, {50, 5, 6}};
  for (const held_packet& packet : packets) ASSERT_TRUE(held_packets_push(&held_, packet));
  ASSERT_NE(held_packets_first(&held_), nullptr);
  EXPECT_EQ(held_packets_first(&held_)->id, 6u);
  EXPECT_EQ(PopAll(), (std::vector<uint32_t>{6, 2, 5, 4, 3, 1}));
  EXPECT_EQ(held_packets_first(&held_), nullptr);
}

TEST_F(HeldPacketsTest, RefusesPacketsBeyondItsRoomAndTakesMoreOnceOneLeaves) {
  for (uint32_t id = 0; id < 8; ++id) ASSERT_TRUE(held_packets_push(&held_, {int64_t{10} - id, id, id}));
  EXPECT_FALSE(held_packets_push(&held_, {0, 8, 8}));
  held_packet packet{};
  ASSERT_TRUE(held_packets_pop(&held_, &packet));
  EXPECT_EQ(packet.id, 7u);
  EXPECT_TRUE(held_packets_push(&held_, {0, 8, 8}));
  EXPECT_EQ(PopAll(), (std::vector<uint32_t>{8, 6, 5, 4, 3, 2, 1, 0}));
}

}  // namespace
