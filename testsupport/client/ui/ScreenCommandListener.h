#pragma once
// Test helper: a loopback socket standing where the client's own receiver
// stands for the remote screens' commands, keeping each datagram with its
// source address.

#include <poll.h>

#include <string>
#include <vector>

#include "common/net/SocketHelpers.h"
#include "testsupport/SignallingDatagram.h"
#include "testsupport/common/net/LoopbackTestSocket.h"

struct ReceivedDatagram {
  std::vector<uint8_t> bytes;
  std::string sourceAddress;
};

class ScreenCommandListener {
 public:
  uint16_t Port() const { return socket_.Port(); }

  // The datagrams that arrive until the socket stays quiet for `quietMs`.
  std::vector<ReceivedDatagram> ReceiveAll(int quietMs = 200) {
    std::vector<ReceivedDatagram> datagrams;
    std::vector<uint8_t> buffer(70000);
    pollfd watched{socket_.Descriptor(), POLLIN, 0};
    while (poll(&watched, 1, quietMs) == 1) {
      sockaddr_in from{};
      socklen_t length = sizeof from;
      int error = 0;
      const int received = UDPreceive(socket_.Descriptor(), buffer.data(), buffer.size(), &from, &length, &error);
      if (received < 0) break;
      ReceivedDatagram datagram{{buffer.begin(), buffer.begin() + received}, ""};
      IPv4ToString(from, datagram.sourceAddress);
      datagrams.push_back(std::move(datagram));
    }
    return datagrams;
  }

 private:
  LoopbackSocket socket_;
};

// The datagram a screen sends for command `code` with the given counters,
// ids and mode text (with its NUL).
inline std::vector<uint8_t> ExpectedScreenCommand(uint32_t counter, uint8_t code, uint32_t sessionId,
                                                  uint32_t remoteUserId, uint32_t receiverId,
                                                  const std::string& mode) {
  return SignallingDatagram(code, remoteUserId, receiverId, sessionId, counter, TextWithNul(mode));
}
