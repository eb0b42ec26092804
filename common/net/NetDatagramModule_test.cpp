#include "common/net/NetDatagramModule.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/net/DatagramHeader.h"
#include "common/net/SocketHelpers.h"

namespace {

using namespace std::chrono_literals;

// A plain socket on a loopback port that the system picks.
class RawSocket {
 public:
  RawSocket() : descriptor_(CreateUDPsocket(nullptr)), port_(SocketBind(descriptor_, "127.0.0.1", nullptr)) {}
  ~RawSocket() { CloseSocket(descriptor_); }
  RawSocket(const RawSocket&) = delete;
  RawSocket& operator=(const RawSocket&) = delete;
  uint16_t Port() const { return static_cast<uint16_t>(port_); }

  void SendTo(uint16_t port, const std::vector<uint8_t>& bytes) {
    int error = 0;
    ASSERT_EQ(UDPsend(descriptor_, bytes.data(), bytes.size(), "127.0.0.1", port, &error, nullptr),
              static_cast<int>(bytes.size()));
  }
  // The datagrams that arrive until the socket stays quiet for 200 ms.
  std::vector<std::vector<uint8_t>> ReceiveAll() {
    std::vector<std::vector<uint8_t>> datagrams;
    std::vector<uint8_t> buffer(70000);
    pollfd watched{descriptor_, POLLIN, 0};
    while (poll(&watched, 1, 200) == 1) {
      sockaddr_in from{};
      socklen_t length = sizeof from;
      int error = 0;
      const int received = UDPreceive(descriptor_, buffer.data(), buffer.size(), &from, &length, &error);
      if (received < 0) break;
      datagrams.emplace_back(buffer.begin(), buffer.begin() + received);
    }
    return datagrams;
  }

 private:
  int descriptor_;
  int port_;
};

std::string Hex(const uint8_t* bytes, size_t count) {
  std::string text;
  char pair[3];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
    text += pair;
  }
  return text;
}

std::vector<uint8_t> Payload(size_t length) {
  std::vector<uint8_t> bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  return bytes;
}

std::vector<uint8_t> Datagram(uint32_t group, uint32_t seq, uint16_t count, const std::string& chunk,
                              uint16_t lengthField) {
  DatagramHeader header;
  header.group_timestamp = group;
  header.Seqnumber = seq;
  header.length = lengthField;
  header.fragment_count = count;
  header.session_ssrc = 0x11223344;
  header.Sender_ID = 7;
  header.Receiver_ID = 9;
  header.message_code = 102;
  header.datatype = 2;
  std::vector<uint8_t> bytes(kDatagramHeaderSize);
  WriteDatagramHeader(header, bytes.data());
  bytes.insert(bytes.end(), chunk.begin(), chunk.end());
  return bytes;
}

std::vector<uint8_t> Datagram(uint32_t group, uint32_t seq, uint16_t count, const std::string& chunk) {
  return Datagram(group, seq, count, chunk, static_cast<uint16_t>(chunk.size()));
}

// Collects what a receiving module delivers: "<payload>@<seq>:<port>".
class Deliveries {
 public:
  static int Collect(int, job_unit_context* message, void* context) {
    auto* self = static_cast<Deliveries*>(context);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->texts_.push_back(std::string(reinterpret_cast<char*>(message->data_buffer), message->length) + "@" +
                           std::to_string(message->Seqnumber) + ":" + std::to_string(message->remote_port) +
                           " from " + message->Str);
    free(message->data_buffer);
    return 0;
  }
  // Waits up to three seconds for `count` deliveries.
  std::vector<std::string> WaitFor(size_t count) {
    for (int i = 0; i < 300; ++i) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (texts_.size() >= count) return texts_;
      }
      std::this_thread::sleep_for(10ms);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> texts_;
};

class ReceivingModule : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = module_.StartRandomPortReceiver(&Deliveries::Collect, &deliveries_);
    ASSERT_GT(port_, 0);
  }
  std::string Tail(const RawSocket& from) { return ":" + std::to_string(from.Port()) + " from 127.0.0.1"; }

  Deliveries deliveries_;
  NetDatagramModule module_{""};
  int port_ = -1;
};

TEST(NetDatagramModuleSend, A1307ByteMessageLeavesAsTwoDatagramsWithTheseHeaders) {
  RawSocket receiver;
  NetDatagramModule sender("");
  const std::vector<uint8_t> payload = Payload(1307);
  uint32_t sequence = 10;
  uint32_t group = 5;
  EXPECT_EQ(sender.SendData(payload.data(), 1307, 102, 2, 7, 9, 0x11223344, "127.0.0.1", receiver.Port(), sequence,
                            group, true),
            1332 + 27);
  EXPECT_EQ(sequence, 12u);
  EXPECT_EQ(group, 6u);
  const auto datagrams = receiver.ReceiveAll();
  ASSERT_EQ(datagrams.size(), 2u);
  ASSERT_EQ(datagrams[0].size(), 1332u);
  ASSERT_EQ(datagrams[1].size(), 27u);
  EXPECT_EQ(Hex(datagrams[0].data(), 26), "00000005" "0000000a" "051a" "0002" "11223344" "00000007" "00000009" "66" "02");
  EXPECT_EQ(Hex(datagrams[1].data(), 26), "00000005" "0000000b" "0001" "0002" "11223344" "00000007" "00000009" "66" "02");
  std::vector<uint8_t> joined(datagrams[0].begin() + 26, datagrams[0].end());
  joined.insert(joined.end(), datagrams[1].begin() + 26, datagrams[1].end());
  EXPECT_EQ(joined, payload);
}

// How a message is cut, by length and fragment flag, and how the counters move.
TEST(NetDatagramModuleSend, CuttingAndCounterRules) {
  struct Case {
    const char* what;
    int64_t length;
    bool fragment;
    uint32_t firstSequence;
    std::string destination;
    int64_t result;
    std::vector<size_t> sizes;
    std::vector<uint32_t> sequences;
    uint32_t sequenceAfter;
    uint32_t groupAfter;
  };
  const Case cases[] = {
      {"one full fragment", 1306, true, 10, "127.0.0.1", 1332, {1332}, {10}, 11, 6},
      {"two full fragments", 2612, true, 10, "127.0.0.1", 2664, {1332, 1332}, {10, 11}, 12, 6},
      {"unfragmented", 40000, false, 10, "127.0.0.1", 40026, {40026}, {10}, 11, 6},
      {"across the wrap", 3000, true, 4294967294u, "127.0.0.1", 1332 * 2 + 414, {1332, 1332, 414},
       {4294967294u, 1, 2}, 3, 6},
      {"empty", 0, true, 10, "127.0.0.1", -1, {}, {}, 10, 5},
      {"destination not an address", 100, true, 10, "localhost", 0, {}, {}, 11, 6},
      // The header counts at most 65,535 fragments; a count that wrapped would
      // make the receiver join the wrong datagrams.
      {"more fragments than the header counts", 65535 * 1306 + 1, true, 10, "127.0.0.1", -1, {}, {}, 10, 5},
  };
  for (const Case& c : cases) {
    RawSocket receiver;
    NetDatagramModule sender("");
    const std::vector<uint8_t> payload = Payload(static_cast<size_t>(std::max<int64_t>(c.length, 1)));
    uint32_t sequence = c.firstSequence;
    uint32_t group = 5;
    EXPECT_EQ(sender.SendData(payload.data(), c.length, 102, 2, 7, 9, 1, c.destination, receiver.Port(), sequence,
                              group, c.fragment),
              c.result)
        << c.what;
    EXPECT_EQ(sequence, c.sequenceAfter) << c.what;
    EXPECT_EQ(group, c.groupAfter) << c.what;
    std::vector<size_t> sizes;
    std::vector<uint32_t> sequences;
    for (const auto& datagram : receiver.ReceiveAll()) {
      DatagramHeader header;
      ParseDatagramHeader(datagram.data(), datagram.size(), header);
      sizes.push_back(datagram.size());
      sequences.push_back(header.Seqnumber);
      EXPECT_EQ(header.fragment_count, c.sizes.size()) << c.what;
    }
    EXPECT_EQ(sizes, c.sizes) << c.what;
    EXPECT_EQ(sequences, c.sequences) << c.what;
  }
}

TEST_F(ReceivingModule, FragmentsInReverseOrderAreDeliveredOnceWhole) {
  RawSocket sender;
  sender.SendTo(port_, Datagram(5, 12, 3, "C"));
  sender.SendTo(port_, Datagram(5, 11, 3, "B"));
  sender.SendTo(port_, Datagram(5, 10, 3, "A"));
  ASSERT_EQ(deliveries_.WaitFor(1).size(), 1u);
  sender.SendTo(port_, Datagram(6, 13, 1, "next"));
  EXPECT_EQ(deliveries_.WaitFor(2), (std::vector<std::string>{"ABC@10" + Tail(sender), "next@13" + Tail(sender)}));
}

// Each refused datagram is followed by nothing; the closing valid message
// shows that the refused ones were processed and delivered nothing.
TEST_F(ReceivingModule, MalformedDatagramsDeliverNothing) {
  RawSocket sender;
  std::vector<uint8_t> headerOnly = Datagram(5, 1, 1, "x");
  headerOnly.resize(26);
  sender.SendTo(port_, headerOnly);
  sender.SendTo(port_, Datagram(5, 2, 1, "short", 6));
  sender.SendTo(port_, Datagram(5, 3, 1, std::string(40000, 'L')));
  sender.SendTo(port_, Datagram(5, 4, 1, "valid"));
  EXPECT_EQ(deliveries_.WaitFor(1), std::vector<std::string>{"valid@4" + Tail(sender)});
}

// Refused datagrams amid valid ones, sent in one burst so that batches hold
// both: each valid one is delivered, in order.
TEST_F(ReceivingModule, ARefusedDatagramLeavesTheRestOfItsBatch) {
  RawSocket sender;
  std::vector<uint8_t> headerOnly = Datagram(5, 1, 1, "x");
  headerOnly.resize(26);
  const std::vector<uint8_t> refused[] = {headerOnly, Datagram(5, 2, 1, "short", 6), Datagram(5, 3, 0, "no count")};
  std::vector<std::string> expected;
  for (uint32_t n = 1; n <= 60; ++n) {
    sender.SendTo(port_, refused[n % 3]);
    sender.SendTo(port_, Datagram(100 + n, 100 + n, 1, "v" + std::to_string(n)));
    expected.push_back("v" + std::to_string(n) + "@" + std::to_string(100 + n) + Tail(sender));
  }
  EXPECT_EQ(deliveries_.WaitFor(60), expected);
}

// More datagrams than one wake-up reads, sent before the receiver can look:
// each is handled, in the order sent.
TEST_F(ReceivingModule, ABurstIsDeliveredWholeAndInOrder) {
  RawSocket sender;
  std::vector<std::string> expected;
  for (uint32_t n = 1; n <= 100; ++n) {
    sender.SendTo(port_, Datagram(n, n, 1, "m" + std::to_string(n)));
    expected.push_back("m" + std::to_string(n) + "@" + std::to_string(n) + Tail(sender));
  }
  EXPECT_EQ(deliveries_.WaitFor(100), expected);
}

TEST_F(ReceivingModule, FragmentsFromTwoSourcePortsAreNotJoined) {
  RawSocket first;
  RawSocket second;
  first.SendTo(port_, Datagram(5, 10, 2, "A"));
  second.SendTo(port_, Datagram(5, 11, 2, "B"));
  first.SendTo(port_, Datagram(6, 12, 1, "valid"));
  EXPECT_EQ(deliveries_.WaitFor(1), std::vector<std::string>{"valid@12" + Tail(first)});
}

TEST_F(ReceivingModule, AModuleToModuleMessageArrivesWhole) {
  NetDatagramModule sender("");
  const std::vector<uint8_t> payload = Payload(5000);
  uint32_t sequence = 1;
  uint32_t group = 1;
  ASSERT_EQ(sender.SendData(payload.data(), 5000, 102, 2, 7, 0, 3, "127.0.0.1", static_cast<uint16_t>(port_),
                            sequence, group, true),
            5000 + 4 * 26);
  const auto delivered = deliveries_.WaitFor(1);
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].substr(0, 5000), std::string(payload.begin(), payload.end()));
  EXPECT_EQ(delivered[0].substr(5000, 3), "@1:");
}

TEST(NetDatagramModuleLifetime, AShortLivedModuleEndsAfterItsQuietTimeAndFreesItsPort) {
  Deliveries deliveries;
  auto* module = new NetDatagramModule("");
  module->SetShortLived(1);
  const int port = module->StartRandomPortReceiver(&Deliveries::Collect, &deliveries);
  ASSERT_GT(port, 0);
  module = nullptr;  // the module's thread owns it now
  const auto started = std::chrono::steady_clock::now();
  bool freed = false;
  while (!freed && std::chrono::steady_clock::now() - started < 5s) {
    const int probe = CreateUDPsocket(nullptr);
    freed = SocketBind(probe, static_cast<uint16_t>(port), false, nullptr) == port;
    CloseSocket(probe);
    if (!freed) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(freed);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1s);
}

}  // namespace
