#include "common/net/DatagramBatch.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/net/SocketHelpers.h"
#include "testsupport/common/net/LoopbackTestSocket.h"

namespace {

// "<bytes>:<source port>" of each datagram that one Receive took.
std::vector<std::string> Taken(const DatagramBatch& batch, int count) {
  std::vector<std::string> texts;
  for (int index = 0; index < count; ++index) {
    const sockaddr_in& source = batch.Source(static_cast<size_t>(index));
    std::string address;
    IPv4ToString(source, address);
    texts.push_back(std::string(reinterpret_cast<const char*>(batch.Data(static_cast<size_t>(index))),
                                batch.Size(static_cast<size_t>(index))) +
                    ":" + std::to_string(ntohs(source.sin_port)) + "@" + address);
  }
  return texts;
}

// Loopback queues a datagram within its send; the wait only covers a slow
// scheduler.
void WaitUntilReadable(const LoopbackSocket& socket) {
  pollfd watched{socket.Descriptor(), POLLIN, 0};
  ASSERT_EQ(poll(&watched, 1, 1000), 1);
}

// Datagrams of two senders, interleaved, one of them longer than a slot:
// batches of four take each once, in the order sent, with its own source.
TEST(DatagramBatch, TakesEveryQueuedDatagramOnceInOrderWithItsSource) {
  LoopbackSocket receiver;
  LoopbackSocket first;
  LoopbackSocket second;
  std::vector<std::string> expected;
  for (int n = 0; n < 10; ++n) {
    const LoopbackSocket& from = n % 3 == 0 ? second : first;
    std::string bytes = "d" + std::to_string(n);
    if (n == 5) bytes = std::string(100, 'L');
    from.SendTo(receiver, bytes);
    expected.push_back((n == 5 ? std::string(64, 'L') : bytes) + ":" + std::to_string(from.Port()) + "@127.0.0.1");
  }
  WaitUntilReadable(receiver);

  DatagramBatch batch(4, 64);
  ASSERT_TRUE(batch.IsUsable());
  std::vector<std::string> taken;
  std::vector<int> counts;
  for (int count = -1; count != 0;) {
    int error = 0;
    count = batch.Receive(receiver.Descriptor(), &error);
    ASSERT_GE(count, 0) << error;
    counts.push_back(count);
    for (const std::string& text : Taken(batch, count)) taken.push_back(text);
  }
  EXPECT_EQ(counts, (std::vector<int>{4, 4, 2, 0}));
  EXPECT_EQ(taken, expected);
}

TEST(DatagramBatch, AFailedReceiveGivesItsError) {
  DatagramBatch batch(4, 64);
  int error = 0;
  EXPECT_EQ(batch.Receive(-1, &error), -1);
  EXPECT_EQ(error, EBADF);
}

}  // namespace
