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
  EXPECT_EQ(table.StrangerBytesOfAddress("a"), 3 * perMessage + NetDataPack::HeldSize(10));
  EXPECT_EQ(table.BytesOfSource(a1), 2 * perMessage + NetDataPack::HeldSize(10));
  EXPECT_EQ(table.CountOfSource(a1), 2u);
  EXPECT_EQ(Named(table.Oldest(Holder::kStranger)), "a:1/10");
  EXPECT_EQ(Named(table.OldestStrangerOfAddress("b")), "b:1/20");
  EXPECT_EQ(Named(table.OldestOfSource({"a", 2})), "a:2/30");

  table.Erase(Key("a", 1, 10));
  EXPECT_EQ(table.Find(Key("a", 1, 10)), nullptr);
  EXPECT_NE(table.Find(Key("a", 1, 40)), nullptr);
  EXPECT_EQ(Named(table.Oldest(Holder::kStranger)), "b:1/20");
  EXPECT_EQ(Named(table.OldestStrangerOfAddress("a")), "a:2/30");
  EXPECT_EQ(Named(table.OldestOfSource(a1)), "a:1/40");
  EXPECT_EQ(table.BytesOfSource(a1), perMessage);

  table.Erase(Key("b", 1, 20));
  EXPECT_EQ(Named(table.OldestStrangerOfAddress("b")), "none");
  EXPECT_EQ(table.StrangerBytesOfAddress("b"), 0u);
  table.Erase(Key("a", 2, 30));
  table.Erase(Key("a", 1, 40));
  EXPECT_EQ(Named(table.Oldest(Holder::kStranger)), "none");
  EXPECT_EQ(table.CountOfSource(a1), 0u);
  EXPECT_EQ(table.Bytes(), 0u);
}

// A bound peer's message counts in its source and its holder alone: strangers
// at its address neither see it as theirs to push out nor count its bytes.
TEST(PartialMessageTable, ABoundPeersMessagesAreApartFromStrangers) {
  PartialMessageTable table;
  table.File(Key("a", 1, 10), Pack(1), 2, 100, Holder::kBoundPeer);
  table.File(Key("a", 2, 20), Pack(2), 2, 100);
  table.File(Key("a", 1, 30), Pack(3), 2, 100);  // the holder is the bound source's choice, not the key's
  const size_t perMessage = PartialMessageTable::kEntryBytes + NetDataPack::HeldSize(10);
  EXPECT_EQ(table.HolderOf(Key("a", 1, 10)), Holder::kBoundPeer);
  EXPECT_EQ(table.HolderOf(Key("a", 1, 30)), Holder::kStranger);
  EXPECT_EQ(Named(table.Oldest(Holder::kBoundPeer)), "a:1/10");
  EXPECT_EQ(Named(table.Oldest(Holder::kStranger)), "a:2/20");
  EXPECT_EQ(Named(table.OldestStrangerOfAddress("a")), "a:2/20");
  EXPECT_EQ(Named(table.OldestOfSource({"a", 1})), "a:1/10");
  EXPECT_EQ(table.BytesOf(Holder::kBoundPeer), perMessage);
  EXPECT_EQ(table.StrangerBytesOfAddress("a"), 2 * perMessage);
  EXPECT_EQ(table.Bytes(), 3 * perMessage);

  table.Erase(Key("a", 1, 10));
  EXPECT_EQ(Named(table.Oldest(Holder::kBoundPeer)), "none");
  EXPECT_EQ(table.BytesOf(Holder::kBoundPeer), 0u);
  EXPECT_EQ(table.Bytes(), 2 * perMessage);
  EXPECT_EQ(Named(table.OldestOfSource({"a", 1})), "a:1/30");
}

}  // namespace
