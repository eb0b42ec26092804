#include "common/net/SocketHelpers.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "testsupport/TestSupport.h"
#include "testsupport/common/net/LoopbackTestSocket.h"

namespace {

int IntOption(int socket, int level, int name) {
  int value = -1;
  socklen_t length = sizeof value;
  getsockopt(socket, level, name, &value, &length);
  return value;
}

TEST(SocketHelpers, NewSocketsPermitBroadcastAndCarryTheTypeOfService) {
  LoopbackSocket socket;
  ASSERT_GT(socket.Port(), 0);
  EXPECT_EQ(IntOption(socket.Descriptor(), SOL_SOCKET, SO_BROADCAST), 1);
  EXPECT_EQ(IntOption(socket.Descriptor(), IPPROTO_IP, IP_TOS), 0x28);
}

TEST(SocketHelpers, SendGoesOnlyToAPortAndADottedQuadAddress) {
  LoopbackSocket receiver;
  LoopbackSocket sender;
  struct Case {
    std::string address;
    uint16_t port;
    int result;
  };
  const Case cases[] = {
      {"127.0.0.1", 0, 0},     {"1.2.3.", receiver.Port(), 0},     {"localhost", receiver.Port(), 0},
      {"127.0.0.256", receiver.Port(), 0}, {"127.1", receiver.Port(), 0}, {"127.0.0.1x", receiver.Port(), 0},
  };
  const uint8_t text[] = "refused";
  for (const Case& c : cases) {
    int error = 0;
    EXPECT_EQ(UDPsend(sender.Descriptor(), text, 7, c.address, c.port, &error, nullptr), c.result) << c.address;
  }
  const uint8_t good[] = "accepted";
  int error = 0;
  EXPECT_EQ(UDPsend(sender.Descriptor(), good, 8, "127.0.0.1", receiver.Port(), &error, nullptr), 8);
  EXPECT_EQ(receiver.Receive(), "accepted");  // the refused ones never arrived
}

TEST(SocketHelpers, SelectTellsReadableFromQuietAndBroken) {
  LoopbackSocket receiver;
  EXPECT_EQ(SocketSelect(receiver.Descriptor(), 1, nullptr), 0);
  LoopbackSocket sender;
  const uint8_t byte = 1;
  int error = 0;
  ASSERT_EQ(UDPsend(sender.Descriptor(), &byte, 1, "127.0.0.1", receiver.Port(), &error, nullptr), 1);
  EXPECT_EQ(SocketSelect(receiver.Descriptor(), 1, nullptr), 2);
  const int closed = CreateUDPsocket(nullptr);
  CloseSocket(closed);
  EXPECT_EQ(SocketSelect(closed, 1, nullptr), -1);
}

TEST(SocketHelpers, AFixedPortInUseIsRefusedAndReportedOnlyWhenAsked) {
  ScratchFolder folder;
  const std::string log = folder.File("net.log");
  LoopbackSocket holder;
  const int second = CreateUDPsocket(log.c_str());
  const int port = SocketBind(second, "127.0.0.1", log.c_str());
  ASSERT_GT(port, 0);
  CloseSocket(second);

  const int user = CreateUDPsocket(nullptr);
  ASSERT_EQ(SocketBind(user, static_cast<uint16_t>(port), false, nullptr), port);
  const int late = CreateUDPsocket(nullptr);
  EXPECT_EQ(SocketBind(late, static_cast<uint16_t>(port), false, log.c_str()), -1);
  EXPECT_EQ(ReadWholeFile(log), "");
  EXPECT_EQ(SocketBind(late, static_cast<uint16_t>(port), true, log.c_str()), -1);
  const std::string expected = "Network Error : SocketBind \n bind() " + std::to_string(port) +
                               " failed \n  \n Error 98: Address already in use The current local time is: ";
  EXPECT_EQ(ReadWholeFile(log).substr(0, expected.size()), expected);
  CloseSocket(user);
  CloseSocket(late);
}

TEST(SocketHelpers, QuietErrorsAreNotReported) {
  ScratchFolder folder;
  const std::string log = folder.File("net.log");
  for (int number : {EAGAIN, EINPROGRESS, ECONNRESET}) {
    errno = number;
    EXPECT_EQ(ReportNetworkError("what", "detail", "", log.c_str()), number);
  }
  EXPECT_EQ(ReadWholeFile(log), "");
  errno = EACCES;
  EXPECT_EQ(ReportNetworkError("what", "detail", "extra", log.c_str()), EACCES);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(ReadWholeFile(log).rfind("Network Error : what \n detail \n extra \n Error 13: Permission denied ", 0), 0u);
}

TEST(SocketHelpers, OwnAddressesAreThoseOfTheUpNonLoopbackInterfaces) {
  std::list<std::string> addresses = {"stale"};
  ASSERT_TRUE(getAll_IpAdresses(addresses));
  std::string expected;
  FILE* pipe = popen("ip -4 -o addr show up | awk '$2 != \"lo\" {split($4, a, \"/\"); print a[1]}'", "r");
  ASSERT_NE(pipe, nullptr);
  char line[64];
  while (fgets(line, sizeof line, pipe) != nullptr) expected += line;
  pclose(pipe);
  std::string listed;
  for (const std::string& address : addresses) listed += address + "\n";
  EXPECT_EQ(listed, expected);
}

TEST(SocketHelpers, AddressText) {
  sockaddr_in address{};
  inet_pton(AF_INET, "10.200.3.45", &address.sin_addr);
  std::string text;
  IPv4ToString(address, text);
  EXPECT_EQ(text, "10.200.3.45");
}

}  // namespace
