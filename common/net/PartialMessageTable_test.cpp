#include "common/net/PartialMessageTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>

#include "common/net/SeqnumberLine.h"

namespace {

MessageKey Key(const std::string& address, uint16_t port, uint32_t group, uint16_t fragmentCount = 2) {
  return MessageKey{DatagramSource{address, port}, 7, 1, group, fragmentCount};
}

std::unique_ptr<NetDataPack> Pack(uint32_t sequence, uint8_t fill = 0) {
  uint8_t chunk[10];
  std::fill(std::begin(chunk), std::end(chunk), fill);
  DatagramHeader header;
  header.Seqnumber = sequence;
  header.length = sizeof chunk;
  header.fragment_count = 2;
  return std::make_unique<NetDataPack>(header, chunk);
}

// What a line of these Seqnumbers takes.
size_t LineBytes(std::initializer_list<uint32_t> seqnumbers) {
  SeqnumberLine line;
  for (uint32_t seqnumber : seqnumbers) line.Set(seqnumber, 1, 0);
  return line.Bytes();
}

// What a message of one 10-byte fragment costs, and each further fragment
// beside its place on the line.
constexpr size_t kFragmentBytes = PartialMessage::kSeqnumberBytes + NetDataPack::kOverheadBytes + 10;
const size_t kMessageBytes = PartialMessageTable::kEntryBytes + kFragmentBytes + LineBytes({1});

std::string Named(const MessageKey* key) {
  if (key == nullptr) return "none";
  return key->source.address + ":" + std::to_string(key->source.port) + "/" + std::to_string(key->group);
}

// The longest idle message of each scope follows the order of filing (a
// message filed into again is the newest) and moves on as messages go; each
// message counts its entry and its fragments in the bytes of every scope
// until it goes.
TEST(PartialMessageTable, FindsTheLongestIdleOfEachScopeAndCountsItsBytes) {
  PartialMessageTable table;
  const DatagramSource a1{"a", 1};
  uint32_t sequence = 1;
  for (const MessageKey& key : {Key("a", 1, 10), Key("b", 1, 20), Key("a", 2, 30), Key("a", 1, 40)})
    table.File(key, Pack(sequence++), 100);
  EXPECT_EQ(Named(table.Oldest(Holder::kStranger)), "a:1/10");
  EXPECT_EQ(Named(table.OldestOfSource(a1)), "a:1/10");
  EXPECT_EQ(table.File(Key("a", 1, 10), Pack(2), 100).JoinsOfLast().size(), 1u);
  const size_t secondFragment = kFragmentBytes + LineBytes({1, 2}) - LineBytes({1});
  EXPECT_EQ(table.Bytes(), 4 * kMessageBytes + secondFragment);
  EXPECT_EQ(table.StrangerBytesOfAddress("a"), 3 * kMessageBytes + secondFragment);
  EXPECT_EQ(table.BytesOfSource(a1), 2 * kMessageBytes + secondFragment);
  EXPECT_EQ(table.CountOfSource(a1), 2u);
  EXPECT_EQ(Named(table.Oldest(Holder::kStranger)), "b:1/20");
  EXPECT_EQ(Named(table.OldestStrangerOfAddress("a")), "a:2/30");
  EXPECT_EQ(Named(table.OldestOfSource(a1)), "a:1/40");

  table.Erase(Key("a", 1, 10));
  EXPECT_EQ(table.Find(Key("a", 1, 10)), nullptr);
  EXPECT_NE(table.Find(Key("a", 1, 40)), nullptr);
  EXPECT_EQ(Named(table.Oldest(Holder::kStranger)), "b:1/20");
  EXPECT_EQ(Named(table.OldestOfSource(a1)), "a:1/40");
  EXPECT_EQ(table.BytesOfSource(a1), kMessageBytes);

  table.Erase(Key("b", 1, 20));
  EXPECT_EQ(Named(table.OldestStrangerOfAddress("b")), "none");
  EXPECT_EQ(table.StrangerBytesOfAddress("b"), 0u);
  table.Erase(Key("a", 2, 30));
  table.Erase(Key("a", 1, 40));
  EXPECT_EQ(Named(table.Oldest(Holder::kStranger)), "none");
  EXPECT_EQ(table.CountOfSource(a1), 0u);
  EXPECT_EQ(table.Bytes(), 0u);
}

// Copies of one Seqnumber with other bytes are counted each; the copy pushed
// out of a full Seqnumber leaves the counts. A message of the same number
// with another fragment count is a rival, one of another number is not.
TEST(PartialMessageTable, CountsEveryCopyAndTellsRivalsOfANumber) {
  PartialMessageTable table;
  const MessageKey key = Key("a", 1, 10);
  for (uint8_t fill = 1; fill <= PartialMessage::kMaxCopiesPerSeqnumber + 2; ++fill) {
    table.File(key, Pack(5, fill), 100);
    const size_t copies = std::min<size_t>(fill, PartialMessage::kMaxCopiesPerSeqnumber);
    EXPECT_EQ(table.Bytes(), kMessageBytes + (copies - 1) * (kFragmentBytes - PartialMessage::kSeqnumberBytes));
  }
  EXPECT_FALSE(table.HoldsRivalOf(key));
  EXPECT_TRUE(table.HoldsRivalOf(Key("a", 1, 10, 3)));
  table.File(Key("a", 1, 10, 3), Pack(5), 100);
  table.File(Key("a", 1, 11), Pack(6), 100);
  for (const MessageKey& of : {key, Key("a", 1, 10, 3)}) EXPECT_TRUE(table.HoldsRivalOf(of));
  for (const MessageKey& other : {Key("a", 1, 11), Key("a", 2, 10), Key("b", 1, 10)})
    EXPECT_FALSE(table.HoldsRivalOf(other));
}

// A bound peer's message counts in its source and its holder alone: strangers
// at its address neither see it as theirs to push out nor count its bytes.
TEST(PartialMessageTable, ABoundPeersMessagesAreApartFromStrangers) {
  PartialMessageTable table;
  table.File(Key("a", 1, 10), Pack(1), 100, Holder::kBoundPeer);
  table.File(Key("a", 2, 20), Pack(2), 100);
  table.File(Key("a", 1, 30), Pack(3), 100);  // the holder is the bound source's choice, not the key's
  const size_t perMessage = kMessageBytes;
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
