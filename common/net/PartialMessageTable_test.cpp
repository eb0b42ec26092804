#include "common/net/PartialMessageTable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

MessageKey Key(const std::string& address, uint16_t port, uint32_t group) {
  return MessageKey{DatagramSource{address, port}, 7, 1, group};
}

std::string Named(const MessageKey* key) {
  if (key == nullptr) return "none";
  return key->source.address + ":" + std::to_string(key->source.port) + "/" + std::to_string(key->group);
}

// The oldest message of each scope follows the order of creation and moves on
// as messages go; every entry counts in the held bytes until it goes.
TEST(PartialMessageTable, FindsTheOldestOfEachScopeWithoutAWalk) {
  HeldBytes held;
  PartialMessageTable table(held);
  const DatagramSource a1{"a", 1};
  for (const MessageKey& key : {Key("a", 1, 10), Key("b", 1, 20), Key("a", 2, 30), Key("a", 1, 40)})
    table.Create(key, 2, 100);
  EXPECT_EQ(held.Total(), 4 * PartialMessageTable::kEntryBytes);
  EXPECT_EQ(held.OfSource(a1), 2 * PartialMessageTable::kEntryBytes);
  EXPECT_EQ(table.CountOfSource(a1), 2u);
  EXPECT_EQ(Named(table.Oldest()), "a:1/10");
  EXPECT_EQ(Named(table.OldestOfAddress("b")), "b:1/20");
  EXPECT_EQ(Named(table.OldestOfSource({"a", 2})), "a:2/30");

  table.Erase(Key("a", 1, 10));
  EXPECT_EQ(table.Find(Key("a", 1, 10)), nullptr);
  EXPECT_NE(table.Find(Key("a", 1, 40)), nullptr);
  EXPECT_EQ(Named(table.Oldest()), "b:1/20");
  EXPECT_EQ(Named(table.OldestOfAddress("a")), "a:2/30");
  EXPECT_EQ(Named(table.OldestOfSource(a1)), "a:1/40");

  table.Erase(Key("b", 1, 20));
  EXPECT_EQ(Named(table.OldestOfAddress("b")), "none");
  table.Erase(Key("a", 2, 30));
  table.Erase(Key("a", 1, 40));
  EXPECT_EQ(Named(table.Oldest()), "none");
  EXPECT_EQ(table.CountOfSource(a1), 0u);
  EXPECT_EQ(held.Total(), 0u);
}

}  // namespace
