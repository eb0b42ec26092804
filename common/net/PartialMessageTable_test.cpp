#include "common/net/PartialMessageTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

MessageKey Key(const std::string& address, uint16_t port, uint32_t group) {
  return MessageKey{DatagramSource{address, port}, 7, 1, group};
}

std::unique_ptr<NetDataPack> Pack(uint32_t sequence) {
  static const uint8_t kChunk[10] = {};
  DatagramHeader header;
  header.Seqnumber = sequence;
  header.length = sizeof kChunk;
  header.fragment_count = 2;
  return std::make_unique<NetDataPack>(header, kChunk);
}

std::string Named(const MessageKey* key) {
  if (key == nullptr) return "none";
  return key->source.address + ":" + std::to_string(key->source.port) + "/" + std::to_string(key->group);
}

// The oldest message of each scope follows the order in which messages
// started and moves on as messages go; each message counts its entry and its
// datagrams in the bytes of every scope until it goes.
TEST(PartialMessageTable, FindsTheOldestOfEachScopeAndCountsItsBytes) {
  PartialMessageTable table;
  const DatagramSource a1{"a", 1};
  uint32_t sequence = 1;
  for (const MessageKey& key : {Key("a", 1, 10), Key("b", 1, 20), Key("a", 2, 30), Key("a", 1, 40)})
    table.File(key, Pack(sequence++), 2, 100);
  const size_t perMessage = PartialMessageTable::kEntryBytes + NetDataPack::HeldSize(10);
  EXPECT_EQ(table.File(Key("a", 1, 10), Pack(sequence++), 2, 100).IsComplete(), true);
  EXPECT_EQ(table.Bytes(), 4 * perMessage + NetDataPack::HeldSize(10));
  EXPECT_EQ(table.BytesOfAddress("a"), 3 * perMessage + NetDataPack::HeldSize(10));
  EXPECT_EQ(table.BytesOfSource(a1), 2 * perMessage + NetDataPack::HeldSize(10));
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
  EXPECT_EQ(table.BytesOfSource(a1), perMessage);

  table.Erase(Key("b", 1, 20));
  EXPECT_EQ(Named(table.OldestOfAddress("b")), "none");
  EXPECT_EQ(table.BytesOfAddress("b"), 0u);
  table.Erase(Key("a", 2, 30));
  table.Erase(Key("a", 1, 40));
  EXPECT_EQ(Named(table.Oldest()), "none");
  EXPECT_EQ(table.CountOfSource(a1), 0u);
  EXPECT_EQ(table.Bytes(), 0u);
}

}  // namespace
