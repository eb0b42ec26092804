#include "common/net/DatagramReassembly.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "common/net/DatagramHeader.h"
#include "testsupport/HeapInUse.h"
#include "testsupport/TestSupport.h"

namespace {

struct Fragment {
  uint32_t group;
  uint32_t seq;
  uint16_t count;
  std::string chunk;
  uint32_t session = 0x11223344;
  uint32_t sender = 7;
};

std::vector<uint8_t> Datagram(const Fragment& fragment) {
  DatagramHeader header;
  header.group_timestamp = fragment.group;
  header.Seqnumber = fragment.seq;
  header.length = static_cast<uint16_t>(fragment.chunk.size());
  header.fragment_count = fragment.count;
  header.session_ssrc = fragment.session;
  header.Sender_ID = fragment.sender;
  header.Receiver_ID = 9;
  header.message_code = 102;
  header.datatype = 2;
  std::vector<uint8_t> bytes(kDatagramHeaderSize);
  WriteDatagramHeader(header, bytes.data());
  bytes.insert(bytes.end(), fragment.chunk.begin(), fragment.chunk.end());
  return bytes;
}

// "<payload>@<Seqnumber>:<port>" for every message delivered; buffers freed.
std::string Describe(std::list<job_unit_context>& delivered) {
  std::string text;
  for (job_unit_context& message : delivered) {
    text += std::string(reinterpret_cast<char*>(message.data_buffer), message.length) + "@" +
            std::to_string(message.Seqnumber) + ":" + std::to_string(message.remote_port) + " ";
    free(message.data_buffer);
  }
  delivered.clear();
  return text;
}

TEST(DatagramHeader, CountersWrapToOneAndNeverGiveZero) {
  struct Case {
    uint32_t value;
    uint32_t next;
  };
  for (const Case& c : {Case{0, 1}, Case{5, 6}, Case{4294967293u, 4294967294u}, Case{4294967294u, 1},
                        Case{4294967295u, 1}}) {
    EXPECT_EQ(NextCounterValue(c.value), c.next) << c.value;
  }
}

TEST(DatagramHeader, ChecksTheDatagramAgainstItsLengthField) {
  struct Case {
    const char* what;
    size_t chunkLength;  // written into the length field
    size_t bytesAfterHeader;
    bool accepted;
  };
  const Case cases[] = {
      {"header only", 0, 0, false},
      {"one payload byte", 1, 1, true},
      {"length one beyond the end", 11, 10, false},
      {"surplus bytes after the chunk", 3, 10, true},
      {"35,000 payload bytes", 35000, 35000, true},
      {"35,001 payload bytes", 35001, 35001, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(kDatagramHeaderSize + c.bytesAfterHeader, 0);
    DatagramHeader header;
    header.length = static_cast<uint16_t>(c.chunkLength);
    WriteDatagramHeader(header, bytes.data());
    DatagramHeader parsed;
    EXPECT_EQ(ParseDatagramHeader(bytes.data(), bytes.size(), parsed), c.accepted) << c.what;
  }
}

// Sequences of datagrams (fragment, source port, arrival second) and what
// they deliver.
TEST(DatagramReassembly, DeliversEachCompleteMessageOnceFromOneSource) {
  struct Arrival {
    Fragment fragment;
    uint16_t port;
    int64_t at;
  };
  struct Scenario {
    const char* what;
    std::vector<Arrival> arrivals;
    std::string delivered;
  };
  const Scenario scenarios[] = {
      {"in order", {{{5, 10, 3, "A"}, 4000, 100}, {{5, 11, 3, "B"}, 4000, 100}, {{5, 12, 3, "C"}, 4000, 100}},
       "ABC@10:4000 "},
      {"reverse order", {{{5, 12, 3, "C"}, 4000, 100}, {{5, 11, 3, "B"}, 4000, 100}, {{5, 10, 3, "A"}, 4000, 100}},
       "ABC@10:4000 "},
      {"one fragment missing", {{{5, 10, 3, "A"}, 4000, 100}, {{5, 12, 3, "C"}, 4000, 100}}, ""},
      {"last fragment one second late",
       {{{5, 10, 3, "A"}, 4000, 100}, {{5, 11, 3, "B"}, 4000, 100}, {{5, 12, 3, "C"}, 4000, 101}},
       "ABC@10:4000 "},
      {"last fragment two seconds late",
       {{{5, 10, 3, "A"}, 4000, 100}, {{5, 11, 3, "B"}, 4000, 100}, {{5, 12, 3, "C"}, 4000, 102}},
       ""},
      {"a held number arrives again, with other bytes, before the message's other fragments: the newer counts",
       {{{5, 10, 2, "A"}, 4000, 100}, {{5, 10, 2, "X"}, 4000, 100}, {{5, 11, 2, "B"}, 4000, 100}},
       "XB@10:4000 "},
      {"a held number arrives again with the same bytes",
       {{{5, 10, 2, "A"}, 4000, 100}, {{5, 10, 2, "A"}, 4000, 100}, {{5, 11, 2, "B"}, 4000, 100}},
       "AB@10:4000 "},
      {"a delivered message arrives again", {{{5, 10, 1, "A"}, 4000, 100}, {{5, 10, 1, "A"}, 4000, 100}},
       "A@10:4000 A@10:4000 "},
      {"two source ports", {{{5, 10, 2, "A"}, 4000, 100}, {{5, 11, 2, "B"}, 4001, 100}}, ""},
      {"two sessions", {{{5, 10, 2, "A", 1}, 4000, 100}, {{5, 11, 2, "B", 2}, 4000, 100}}, ""},
      {"interleaved groups",
       {{{5, 10, 2, "A"}, 4000, 100},
        {{6, 12, 2, "C"}, 4000, 100},
        {{5, 11, 2, "B"}, 4000, 100},
        {{6, 13, 2, "D"}, 4000, 100}},
       "AB@10:4000 CD@12:4000 "},
      {"across the counter's wrap",
       {{{9, 1, 3, "B"}, 4000, 100}, {{9, 2, 3, "C"}, 4000, 100}, {{9, 4294967294u, 3, "A"}, 4000, 100}},
       "ABC@4294967294:4000 "},
      {"a fragment count of zero", {{{5, 10, 0, "A"}, 4000, 100}}, ""},
      {"fragments whose Seqnumbers do not follow one another are no message",
       {{{5, 10, 2, "A"}, 4000, 100},
        {{6, 11, 2, "C"}, 4000, 100},
        {{5, 12, 2, "B"}, 4000, 100},
        {{6, 13, 2, "D"}, 4000, 100}},
       ""},
      {"a fragment that counts otherwise takes no Seqnumber from the message",
       {{{5, 10, 2, "A"}, 4000, 100}, {{5, 11, 3, "X"}, 4000, 100}, {{5, 11, 2, "B"}, 4000, 100}},
       "AB@10:4000 "},
      {"a single fragment amid a held message's", {{{5, 10, 2, "A"}, 4000, 100}, {{6, 20, 1, "S"}, 4000, 100},
       {{5, 11, 2, "B"}, 4000, 100}},
       "S@20:4000 AB@10:4000 "},
  };
  for (const Scenario& scenario : scenarios) {
    DatagramReassembler reassembler("");
    std::list<job_unit_context> delivered;
    for (const Arrival& arrival : scenario.arrivals) {
      const std::vector<uint8_t> bytes = Datagram(arrival.fragment);
      reassembler.OnDatagram(bytes.data(), bytes.size(), "127.0.0.1", arrival.port, arrival.at, delivered);
    }
    EXPECT_EQ(Describe(delivered), scenario.delivered) << scenario.what;
  }
}

// Full chunks are "A..", "B..", ...; the last chunk is three bytes. Each
// delivery reads "<what>:<length>@<Seqnumber>", a tail's what being
// "tail+<offset>".
TEST(DatagramReassembly, TheEndOfAMessageWhoseBeginningIsMissingGoesOnWhenOfUse) {
  const auto full = [](char letter) { return std::string(kFragmentPayloadSize, letter); };
  const auto describe = [](std::list<job_unit_context>& delivered) {
    std::string text;
    for (job_unit_context& message : delivered) {
      text += (message.tail_offset != 0 ? "tail+" + std::to_string(message.tail_offset) : std::string("whole")) + ":" +
              std::to_string(message.length) + "@" + std::to_string(message.Seqnumber) + " ";
      if (message.tail_offset != 0 && message.data_buffer[message.length - 1] != 'd') text += "(wrong end) ";
      free(message.data_buffer);
    }
    delivered.clear();
    return text;
  };
  struct Scenario {
    const char* what;
    std::vector<Fragment> arrivals;
    std::string delivered;
    bool ofUse = true;
  };
  const Scenario scenarios[] = {
      {"the second of four lost", {{5, 10, 4, full('A')}, {5, 12, 4, full('C')}, {5, 13, 4, "ddd"}},
       "tail+2612:1309@12 "},
      {"the first lost, the last two arrive in reverse", {{5, 13, 3, "ddd"}, {5, 12, 3, full('B')}},
       "tail+2612:3@13 tail+1306:1309@12 "},
      {"the one before the last late: first the last alone, then the whole",
       {{5, 10, 4, full('A')}, {5, 11, 4, full('B')}, {5, 13, 4, "ddd"}, {5, 12, 4, full('C')}},
       "tail+3918:3@13 whole:3921@10 "},
      {"in order, nothing lost", {{5, 10, 2, full('A')}, {5, 11, 2, "ddd"}}, "whole:1309@10 "},
      {"a full fragment whose follower is not held", {{5, 11, 3, full('B')}}, ""},
      {"an earlier fragment after the last one: no end again", {{5, 13, 4, "ddd"}, {5, 10, 4, full('A')}},
       "tail+3918:3@13 "},
      {"a message of full chunks only has no end to tell", {{5, 10, 3, full('A')}, {5, 12, 3, full('C')}}, ""},
      {"across the counter's wrap", {{9, 4294967294u, 3, full('B')}, {9, 1, 3, "ddd"}}, "tail+1306:1309@4294967294 "},
      {"a message whose end is of no use alone", {{5, 12, 3, full('B')}, {5, 13, 3, "ddd"}}, "", false},
  };
  for (const Scenario& scenario : scenarios) {
    DatagramReassembler reassembler("");
    const bool ofUse = scenario.ofUse;
    reassembler.SetTailTest([ofUse](uint8_t code, uint8_t datatype) { return ofUse && code == 102 && datatype == 2; });
    std::list<job_unit_context> delivered;
    for (const Fragment& fragment : scenario.arrivals) {
      const std::vector<uint8_t> bytes = Datagram(fragment);
      reassembler.OnDatagram(bytes.data(), bytes.size(), "127.0.0.1", 4000, 100, delivered);
    }
    EXPECT_EQ(describe(delivered), scenario.delivered) << scenario.what;
  }
}

TEST(DatagramReassembly, AMessageCarriesItsFirstFragmentsHeaderAndTheSession) {
  DatagramReassembler reassembler("");
  std::list<job_unit_context> delivered;
  for (const Fragment& fragment : {Fragment{5, 11, 2, "tail"}, Fragment{5, 10, 2, "head+"}}) {
    const std::vector<uint8_t> bytes = Datagram(fragment);
    reassembler.OnDatagram(bytes.data(), bytes.size(), "10.1.2.3", 5555, 100, delivered);
  }
  ASSERT_EQ(delivered.size(), 1u);
  const job_unit_context& message = delivered.front();
  EXPECT_EQ(message.group_timestamp, 5u);
  EXPECT_EQ(message.Seqnumber, 10u);
  EXPECT_EQ(message.session_ssrc, 0x11223344u);
  EXPECT_EQ(message.Sender_ID, 7u);
  EXPECT_EQ(message.Receiver_ID, 9u);
  EXPECT_EQ(message.fragment_count, 2);
  EXPECT_EQ(message.message_code, 102);
  EXPECT_EQ(message.datatype, 2);
  EXPECT_EQ(message.Str, "10.1.2.3");
  EXPECT_EQ(message.remote_port, 5555);
  EXPECT_FALSE(message.abort);
  EXPECT_EQ(Describe(delivered), "head+tail@10:5555 ");
}

// The audit's floods: 35,000-byte datagrams, each the first fragment of a
// message that never completes, from one host.
enum class Flood { kOneSession, kSessionPerDatagram, kGroupPerDatagram };

Fragment FloodFragment(Flood flood, uint32_t i) {
  const std::string chunk(35000, 'f');
  switch (flood) {
    case Flood::kOneSession:
      return Fragment{1, i, DatagramReassembler::kMaxFragmentCount, chunk};
    case Flood::kSessionPerDatagram:
      return Fragment{1, i, 2, chunk, 1000 + i};
    case Flood::kGroupPerDatagram:
      break;
  }
  return Fragment{i, i, 2, chunk};
}

void Receive(DatagramReassembler& reassembler, const Fragment& fragment, const std::string& address, int64_t at,
             std::list<job_unit_context>& delivered, uint16_t port = 4000) {
  const std::vector<uint8_t> bytes = Datagram(fragment);
  reassembler.OnDatagram(bytes.data(), bytes.size(), address, port, at, delivered);
}

int CountLines(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A source's bound holds the largest message that can ever be joined: full
// fragments but the last, of the largest count taken. One more fragment is
// no message a sender writes, and is dropped as it comes, one line a burst.
TEST(DatagramReassembly, TakesEveryCountThatItsSourceCanHoldAndNoMore) {
  ScratchFolder folder;
  DatagramReassembler reassembler(folder.File("main.log"));
  std::list<job_unit_context> delivered;
  const uint16_t most = DatagramReassembler::kMaxFragmentCount;
  const std::string full(kFragmentPayloadSize, 'f');
  for (uint32_t seq = 1; seq <= most; ++seq) {
    const std::vector<uint8_t> bytes = Datagram(Fragment{5, seq, most, seq < most ? full : std::string("!")});
    reassembler.OnDatagram(bytes.data(), bytes.size(), "10.1.2.3", 5555, 100, delivered);
  }
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered.front().length, (most - 1u) * kFragmentPayloadSize + 1);
  free(delivered.front().data_buffer);
  delivered.clear();

  const DatagramSource source{"10.1.2.3", 5555};
  const size_t held = reassembler.Held().BytesOfSource(source);
  for (uint16_t count : {static_cast<uint16_t>(most + 1), uint16_t{0xFFFF}}) {
    for (uint32_t seq = 1; seq <= 3; ++seq) {
      const std::vector<uint8_t> bytes = Datagram(Fragment{6, seq, count, "x"});
      reassembler.OnDatagram(bytes.data(), bytes.size(), "10.1.2.3", 5555, 101, delivered);
    }
  }
  EXPECT_TRUE(delivered.empty());
  EXPECT_EQ(reassembler.Held().BytesOfSource(source), held);
  const std::string log = ReadWholeFile(folder.File("main.log"));
  EXPECT_EQ(CountLines(log, "more than a source's bound can hold"), 1);
  EXPECT_EQ(CountLines(log, "claiming 10.1.2.3:5555 (sender 7, session 287454020, message 6)"), 1);
}

TEST(DatagramReassembly, AFloodFromOneAddressHoldsAtMostItsBoundAndOneLogLine) {
  constexpr uint32_t kDatagrams = 300;  // 10.5 MB unbounded
  for (Flood flood : {Flood::kOneSession, Flood::kSessionPerDatagram, Flood::kGroupPerDatagram}) {
    SCOPED_TRACE(static_cast<int>(flood));
    ScratchFolder folder;
    DatagramReassembler reassembler(folder.File("main.log"));
    std::list<job_unit_context> delivered;
    const size_t heapBefore = HeapBytesInUse();
    for (uint32_t i = 1; i <= kDatagrams; ++i) Receive(reassembler, FloodFragment(flood, i), "10.9.0.2", 100, delivered);
    EXPECT_LE(HeapBytesInUse() - heapBefore, DatagramReassembler::kMaxHeldBytesPerAddress);

    // Another source is not held back by the flood.
    Receive(reassembler, Fragment{3, 1, 1, "hello", 1, 8}, "10.9.0.3", 100, delivered);
    EXPECT_EQ(Describe(delivered), "hello@1:4000 ");
    EXPECT_EQ(CountLines(ReadWholeFile(folder.File("main.log")), "datagram reassembly full"), 1);
  }
}

// 300 first fragments from one source pass both its bounds: of 35,000 bytes
// its byte bound, of one byte its bound of partial messages.
TEST(DatagramReassembly, TheOldestPartialMessagesGoFirst) {
  for (const std::string& chunk : {std::string(35000, 'f'), std::string("f")}) {
    SCOPED_TRACE(chunk.size());
    DatagramReassembler reassembler("");
    std::list<job_unit_context> delivered;
    for (uint32_t group = 1; group <= 300; ++group)
      Receive(reassembler, Fragment{group, 2 * group, 2, chunk}, "10.9.0.2", 100, delivered);
    // The second fragments of the first and of the last message: only the
    // last one's first fragment is still held.
    for (uint32_t group : {1u, 300u})
      Receive(reassembler, Fragment{group, 2 * group + 1, 2, "!"}, "10.9.0.2", 100, delivered);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered.front().group_timestamp, 300u);
    EXPECT_EQ(delivered.front().length, chunk.size() + 1);
    Describe(delivered);
  }
}

// One source floods first fragments of messages that never complete; another
// host, and another port of the flooding host, send two-fragment messages
// whose fragments have 50 of the flood's between them.
TEST(DatagramReassembly, AFloodingSourceStaysWithinItsBoundsAndOthersStillDeliver) {
  const std::string full(35000, 'f');
  struct Shape {
    const char* what;
    Fragment (*flood)(uint32_t i, const std::string& full);
  };
  const Shape shapes[] = {
      {"a one-byte message each", [](uint32_t i, const std::string&) { return Fragment{i, i, 2, "f", 1, 66}; }},
      {"a full message each", [](uint32_t i, const std::string& chunk) { return Fragment{i, i, 2, chunk, 1, 66}; }},
      {"one message that never ends",
       [](uint32_t i, const std::string& chunk) { return Fragment{1, i, DatagramReassembler::kMaxFragmentCount, chunk, 1, 66}; }},
  };
  const DatagramSource flooder{"10.9.0.2", 4000};
  const DatagramSource others[] = {{"10.9.0.3", 5000}, {"10.9.0.2", 4001}};
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.what);
    DatagramReassembler reassembler("");
    std::list<job_unit_context> delivered;
    std::string expected;
    size_t mostMessages = 0;
    size_t mostBytes = 0;
    for (uint32_t i = 1; i <= 2000; ++i) {
      Receive(reassembler, shape.flood(i, full), flooder.address, 100, delivered, flooder.port);
      mostMessages = std::max(mostMessages, reassembler.Held().CountOfSource(flooder));
      mostBytes = std::max(mostBytes, reassembler.Held().BytesOfSource(flooder));
      const uint32_t group = (i + 50) / 100;
      const bool first = i % 100 == 50;
      if (!first && i % 100 != 0) continue;
      for (const DatagramSource& other : others) {
        const std::string chunk = first ? "m" + std::to_string(group) : "!";
        Receive(reassembler, Fragment{group, 2 * group + (first ? 0 : 1), 2, chunk, 1, 8}, other.address, 100,
                delivered, other.port);
        if (!first) expected += "m" + std::to_string(group) + "!@" + std::to_string(2 * group) + ":" +
                                std::to_string(other.port) + " ";
      }
    }
    EXPECT_EQ(Describe(delivered), expected);
    EXPECT_GT(mostMessages, 0u);
    EXPECT_LE(mostMessages, DatagramReassembler::kMaxPartialMessagesPerSource);
    EXPECT_LE(mostBytes, DatagramReassembler::kMaxHeldBytesPerSource);
  }
}

// A partial message goes as a whole with the first datagram, from any source,
// that arrives more than one whole second after its first fragment.
TEST(DatagramReassembly, APartialMessageIsFreedByTheFirstDatagramTwoSecondsLater) {
  struct Case {
    const char* what;
    int64_t later;
    bool freed;
  };
  const Case cases[] = {
      {"the same second", 100, false},
      {"one second later", 101, false},
      {"two seconds later", 102, true},
      {"the clock set back", 99, true},
  };
  for (const Case& c : cases) {
    DatagramReassembler reassembler("");
    std::list<job_unit_context> delivered;
    Receive(reassembler, Fragment{5, 10, 3, "A"}, "10.0.0.1", 100, delivered);
    Receive(reassembler, Fragment{5, 11, 3, "B"}, "10.0.0.1", 100, delivered);
    Receive(reassembler, Fragment{1, 1, 1, "other", 1, 8}, "10.0.0.9", c.later, delivered);
    EXPECT_EQ(Describe(delivered), "other@1:4000 ") << c.what;
    EXPECT_EQ(reassembler.Held().Bytes() == 0, c.freed) << c.what;
  }
}

TEST(DatagramReassembly, FloodsFromManyAddressesHoldAtMostTheTotalBound) {
  DatagramReassembler reassembler("");
  std::list<job_unit_context> delivered;
  const size_t heapBefore = HeapBytesInUse();
  for (uint32_t i = 1; i <= 700; ++i) {
    const std::string address = "10.9.1." + std::to_string(i % 10);
    Receive(reassembler, FloodFragment(Flood::kGroupPerDatagram, i), address, 100, delivered);
  }
  EXPECT_LE(HeapBytesInUse() - heapBefore, DatagramReassembler::kMaxHeldBytes);
  EXPECT_LE(reassembler.Held().Bytes(), DatagramReassembler::kMaxHeldBytes);
  EXPECT_TRUE(delivered.empty());
}

// A bound peer starts two-fragment messages, strangers flood the table up to
// one of its limits, and the peer's second fragments come: with the owner's
// test each of the peer's messages is delivered; without it the flood
// pushed them out.
TEST(DatagramReassembly, AFloodOfStrangersNeverPushesOutABoundPeersPartialMessages) {
  struct Flood {
    const char* what;
    uint32_t datagrams;
    DatagramSource (*source)(uint32_t i);
    std::string chunk;
  };
  const Flood floods[] = {
      {"35,000-byte fragments from twenty addresses, two ports each: the total bound", 700,
       [](uint32_t i) {
         return DatagramSource{"10.9.1." + std::to_string(i % 20), static_cast<uint16_t>(4000 + i / 20 % 2)};
       },
       std::string(35000, 'f')},
      {"35,000-byte fragments from other ports of the peer's address: the address's bound", 200,
       [](uint32_t i) { return DatagramSource{"10.9.0.5", static_cast<uint16_t>(7000 + i)}; },
       std::string(35000, 'f')},
      {"1-byte fragments, a spoofed source each: the total bound in entries", 40000,
       [](uint32_t i) {
         return DatagramSource{"10." + std::to_string(i >> 16) + "." + std::to_string((i >> 8) & 255) + "." +
                                   std::to_string(i & 255),
                               static_cast<uint16_t>(i)};
       },
       "f"},
  };
  const DatagramSource peer{"10.9.0.5", 6000};
  for (const Flood& flood : floods) {
    for (bool told : {true, false}) {
      SCOPED_TRACE(std::string(flood.what) + (told ? ", bound peer told" : ", no test"));
      DatagramReassembler reassembler("");
      if (told) {
        reassembler.SetBoundSourceTest(
            [&](const DatagramSource& source) { return source.address == peer.address && source.port == peer.port; });
      }
      std::list<job_unit_context> delivered;
      for (uint32_t group = 1; group <= 3; ++group)
        Receive(reassembler, Fragment{group, 2 * group, 2, "p" + std::to_string(group), 1, 8}, peer.address, 100,
                delivered, peer.port);
      bool reachedALimit = false;
      for (uint32_t i = 1; i <= flood.datagrams; ++i) {
        const DatagramSource stranger = flood.source(i);
        Receive(reassembler, Fragment{i, i, 2, flood.chunk, 1, 66}, stranger.address, 100, delivered, stranger.port);
        const size_t entry = PartialMessageTable::kEntryBytes + PartialMessage::kSeqnumberBytes +
                             NetDataPack::HeldSize(flood.chunk.size());
        reachedALimit = reachedALimit ||
                        reassembler.Held().BytesOf(Holder::kStranger) + entry > DatagramReassembler::kMaxHeldBytes ||
                        reassembler.Held().StrangerBytesOfAddress(peer.address) + entry >
                            DatagramReassembler::kMaxHeldBytesPerAddress;
      }
      EXPECT_TRUE(reachedALimit);
      EXPECT_LE(reassembler.Held().BytesOf(Holder::kStranger), DatagramReassembler::kMaxHeldBytes);
      for (uint32_t group = 1; group <= 3; ++group)
        Receive(reassembler, Fragment{group, 2 * group + 1, 2, "!", 1, 8}, peer.address, 101, delivered, peer.port);
      EXPECT_EQ(Describe(delivered), told ? "p1!@2:6000 p2!@4:6000 p3!@6:6000 " : "");
    }
  }
}

// A forger who reads the clear headers sends fragments for a sender's next
// message number: genuine fragments carry "G<seq>|", forged ones
// "F<count>:<seq>:<round>|", so that each delivered message tells which
// fragments it was joined from.
class ForgedFragments : public ::testing::Test {
 protected:
  static constexpr uint32_t kNumber = 40;
  static constexpr uint32_t kFirst = 100;  // the genuine Seqnumbers: 100 to 103
  static constexpr uint16_t kCount = 4;

  static Fragment Genuine(uint32_t index) {
    return Fragment{kNumber, kFirst + index, kCount, "G" + std::to_string(kFirst + index) + "|"};
  }
  static Fragment Forged(uint32_t seq, uint16_t count, int round) {
    return Fragment{kNumber, seq, count,
                    "F" + std::to_string(count) + ":" + std::to_string(seq) + ":" + std::to_string(round) + "|"};
  }
  // Copies of the genuine Seqnumbers under counts 3, 4 and 5, `rounds` of them.
  static std::vector<Fragment> Copies(uint32_t from, uint32_t to, int rounds) {
    std::vector<Fragment> forged;
    for (int round = 0; round < rounds; ++round) {
      for (uint32_t seq = from; seq <= to; ++seq) {
        for (uint16_t count : {3, 4, 5}) forged.push_back(Forged(seq, count, round));
      }
    }
    return forged;
  }

  // Files the arrivals; each datagram completes at most the bounded number
  // of messages.
  static std::vector<std::string> Receive(DatagramReassembler& reassembler, const std::vector<Fragment>& arrivals) {
    std::vector<std::string> messages;
    for (const Fragment& fragment : arrivals) {
      std::list<job_unit_context> delivered;
      const std::vector<uint8_t> bytes = Datagram(fragment);
      reassembler.OnDatagram(bytes.data(), bytes.size(), "10.0.0.5", 6000, 100, delivered);
      EXPECT_LE(delivered.size(), PartialMessage::kMaxJoinsPerDatagram);
      for (job_unit_context& message : delivered) {
        messages.emplace_back(reinterpret_cast<char*>(message.data_buffer), message.length);
        free(message.data_buffer);
      }
    }
    return messages;
  }

  // A message a sender could have sent: fragments of one count, as many as
  // it says, of consecutive Seqnumbers in order.
  static bool IsWhole(const std::string& message) {
    std::vector<std::pair<std::string, uint32_t>> fragments;  // count, Seqnumber
    for (size_t at = 0; at < message.size();) {
      const size_t end = message.find('|', at);
      const std::string token = message.substr(at, end - at);
      at = end + 1;
      if (token[0] == 'G') {
        fragments.emplace_back(std::to_string(kCount), std::stoul(token.substr(1)));
      } else {
        const size_t colon = token.find(':');
        fragments.emplace_back(token.substr(1, colon - 1), std::stoul(token.substr(colon + 1)));
      }
    }
    for (size_t i = 0; i < fragments.size(); ++i) {
      if (fragments[i].first != fragments[0].first || fragments[i].second != fragments[0].second + i) return false;
    }
    return std::to_string(fragments.size()) == fragments[0].first;
  }
  static bool Mixes(const std::string& message) {
    return message.find('G') != std::string::npos && message.find('F') != std::string::npos;
  }

  static constexpr const char* kGenuine = "G100|G101|G102|G103|";
};

// Forgeries sent ahead of the message (a forger guesses the numbers, so its
// fragments come first): a copy of one of its Seqnumbers with other bytes,
// and other counts over its Seqnumbers, one a number as at 13 a second or 77
// a number as at 1,000 a second; the genuine fragments in order or reversed.
// The genuine message is delivered once and whole, and nothing joins a
// genuine fragment to a forged one.
TEST_F(ForgedFragments, AheadOfTheMessageTheyNeitherBlockNorSpliceIt) {
  struct Case {
    const char* what;
    std::vector<Fragment> forged;
  };
  const std::vector<Fragment> otherCounts = [] {
    std::vector<Fragment> forged;
    for (int round = 0; round < 4; ++round) {
      for (uint32_t seq = kFirst - 1; seq <= kFirst + kCount; ++seq) {
        for (uint16_t count : {2, 3, 5}) forged.push_back(Forged(seq, count, round));
      }
    }
    for (uint16_t count : {uint16_t{6}, uint16_t{7}, uint16_t{8}, DatagramReassembler::kMaxFragmentCount}) forged.push_back(Forged(kFirst + 1, count, 9));
    return forged;  // 76
  }();
  const Case cases[] = {
      {"a copy of one Seqnumber", {Forged(kFirst + 1, kCount, 0)}},
      {"a count of 3 over two of its Seqnumbers", {Forged(kFirst, 3, 0), Forged(kFirst + 1, 3, 0)}},
      {"77 of other counts over its Seqnumbers and theirs", otherCounts},
  };
  for (const Case& c : cases) {
    for (bool reversed : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (reversed ? ", genuine fragments reversed" : ""));
      DatagramReassembler reassembler("");
      std::vector<Fragment> arrivals = c.forged;
      for (uint32_t i = 0; i < kCount; ++i) arrivals.push_back(Genuine(reversed ? kCount - 1 - i : i));
      const std::vector<std::string> messages = Receive(reassembler, arrivals);
      EXPECT_EQ(std::count(messages.begin(), messages.end(), kGenuine), 1);
      for (const std::string& message : messages) {
        EXPECT_TRUE(IsWhole(message)) << message;
        EXPECT_FALSE(Mixes(message)) << message;
      }
    }
  }
}

// Forgeries that fill the rest of a run before or between the genuine
// fragments, a copy that comes after the genuine fragment of its Seqnumber
// (a forger who copies what it has just seen), or copies of the Seqnumbers
// next to the message's: such a copy cannot be told from the genuine fragment
// here, so their joins are delivered as well, each a whole message of one
// count and run (the receive gate opens the genuine one and refuses the
// others). The genuine message is still delivered, once and whole.
TEST_F(ForgedFragments, AmongItsFragmentsTheGenuineMessageStillCompletes) {
  struct Case {
    const char* what;
    std::vector<Fragment> arrivals;
  };
  // Copies ahead, and between the genuine fragments one of the Seqnumber
  // after the next.
  const auto aheadAndBetween = [](int rounds) {
    std::vector<Fragment> arrivals = Copies(kFirst, kFirst + kCount - 1, rounds);
    for (uint32_t i = 0; i < kCount; ++i) {
      arrivals.push_back(Genuine(i));
      if (i + 2 < kCount) arrivals.push_back(Forged(kFirst + i + 2, kCount, 100 + i));
    }
    return arrivals;
  };
  const auto withGenuine = [](std::vector<Fragment> arrivals) {
    for (uint32_t i = 0; i < kCount; ++i) arrivals.push_back(Genuine(i));
    return arrivals;
  };
  const Case cases[] = {
      {"copies of Seqnumbers still to come between the fragments (13 a second)", aheadAndBetween(0)},
      {"copies ahead and between, 77 a number (1,000 a second)", aheadAndBetween(6)},
      {"a copy of each Seqnumber, ahead", withGenuine(Copies(kFirst, kFirst + kCount - 1, 1))},
      {"copies of all Seqnumbers but the first, ahead",
       withGenuine({Forged(kFirst + 1, kCount, 0), Forged(kFirst + 2, kCount, 0), Forged(kFirst + 3, kCount, 0)})},
      {"a copy of a Seqnumber that has arrived",
       {Genuine(0), Genuine(1), Forged(kFirst + 1, kCount, 0), Genuine(2), Genuine(3)}},
      {"copies of the Seqnumbers on either side of the message's",
       withGenuine({Forged(kFirst - 1, kCount, 0), Forged(kFirst + kCount, kCount, 0)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DatagramReassembler reassembler("");
    const std::vector<std::string> messages = Receive(reassembler, c.arrivals);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), kGenuine), 1);
    for (const std::string& message : messages) EXPECT_TRUE(IsWhole(message)) << message;
  }
}

// Where the sender's counter wraps inside the message, or started at 0 or
// 4,294,967,295: with forged copies of its Seqnumbers and of those around
// them ahead of it, the message is still delivered once and whole, and every
// other join is of one fragment each of four Seqnumbers that follow one
// another (the receive gate refuses those).
TEST(DatagramReassembly, ForgedCopiesAcrossTheCountersWrapLetTheMessageThrough) {
  const uint32_t starts[] = {4294967293u, 4294967294u, 0u, 4294967295u};
  for (const auto& [start, reversed] : {std::pair{starts[0], false}, std::pair{starts[0], true},
                                        std::pair{starts[1], false}, std::pair{starts[2], true},
                                        std::pair{starts[3], false}}) {
    SCOPED_TRACE(std::to_string(start) + (reversed ? ", genuine fragments reversed" : ""));
    std::vector<uint32_t> genuine{start};
    while (genuine.size() < 4) genuine.push_back(NextCounterValue(genuine.back()));
    std::vector<Fragment> arrivals;
    for (int round = 0; round < 2; ++round) {
      for (uint32_t seq : genuine) arrivals.push_back(Fragment{40, seq, 4, round == 0 ? "x" : "y"});
      arrivals.push_back(Fragment{40, NextCounterValue(genuine.back()), 4, "z"});
      if (start != 0 && start != 4294967295u) arrivals.push_back(Fragment{40, start - 1, 4, "z"});
    }
    for (size_t i = 0; i < genuine.size(); ++i) {
      const size_t at = reversed ? genuine.size() - 1 - i : i;
      arrivals.push_back(Fragment{40, genuine[at], 4, std::string(1, "ABCD"[at])});
    }
    DatagramReassembler reassembler("");
    std::list<job_unit_context> delivered;
    int whole = 0;
    for (const Fragment& fragment : arrivals) {
      const std::vector<uint8_t> bytes = Datagram(fragment);
      reassembler.OnDatagram(bytes.data(), bytes.size(), "10.0.0.5", 6000, 100, delivered);
      for (job_unit_context& message : delivered) {
        const std::string text(reinterpret_cast<char*>(message.data_buffer), message.length);
        free(message.data_buffer);
        if (text == "ABCD") {
          ++whole;
          EXPECT_EQ(message.Seqnumber, start);
        }
        EXPECT_EQ(text.size(), 4u) << text;
      }
      delivered.clear();
    }
    EXPECT_EQ(whole, 1);
  }
}

// Each burst of contradicting fragments costs one log line, naming the
// source they claim; a genuine message whose fragments merely arrive twice
// costs none.
TEST_F(ForgedFragments, ABurstIsLoggedOnceNamingTheClaimedSource) {
  ScratchFolder folder;
  DatagramReassembler reassembler(folder.File("main.log"));
  Receive(reassembler, {Genuine(0), Genuine(0), Genuine(1), Genuine(1), Genuine(2), Genuine(3)});
  EXPECT_EQ(CountLines(ReadWholeFile(folder.File("main.log")), "contradict"), 0);
  std::vector<Fragment> arrivals = Copies(kFirst, kFirst + kCount - 1, 3);
  for (uint32_t i = 0; i < kCount; ++i) arrivals.push_back(Genuine(i));
  Receive(reassembler, arrivals);
  const std::string log = ReadWholeFile(folder.File("main.log"));
  EXPECT_EQ(CountLines(log, "contradict"), 1);
  EXPECT_EQ(CountLines(log, "claiming 10.0.0.5:6000 (sender 7, session 287454020, message 40)"), 1);
}

}  // namespace
