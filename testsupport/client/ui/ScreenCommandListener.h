#pragma once
// Test helper: a plain UDP socket on a loopback port that the system picks,
// standing where the client's own receiver stands for the remote screens'
// commands, and keeping each datagram with its source address.

#include <poll.h>

#include <string>
#include <vector>

#include "common/net/SocketHelpers.h"
#include "testsupport/SignallingDatagram.h"

struct ReceivedDatagram {
  std::vector<uint8_t> bytes;
  std::string sourceAddress;
};

class ScreenCommandListener {
 public:
  ScreenCommandListener() : descriptor_(CreateUDPsocket(nullptr)), port_(SocketBind(descriptor_, "127.0.0.1", nullptr)) {}
  ~ScreenCommandListener() { CloseSocket(descriptor_); }
  ScreenCommandListener(const ScreenCommandListener&) = delete;
  ScreenCommandListener& operator=(const ScreenCommandListener&) = delete;

  uint16_t Port() const { return static_cast<uint16_t>(port_); }

  // The datagrams that arrive until the socket stays quiet for `quietMs`.
  std::vector<ReceivedDatagram> ReceiveAll(int quietMs = 200) {
    std::vector<ReceivedDatagram> datagrams;
    std::vector<uint8_t> buffer(70000);
    pollfd watched{descriptor_, POLLIN, 0};
    while (poll(&watched, 1, quietMs) == 1) {
      sockaddr_in from{};
      socklen_t length = sizeof from;
      int error = 0;
      const int received = UDPreceive(descriptor_, buffer.data(), buffer.size(), &from, &length, &error);
      if (received < 0) break;
      ReceivedDatagram datagram{{buffer.begin(), buffer.begin() + received}, ""};
      IPv4ToString(from, datagram.sourceAddress);
      datagrams.push_back(std::move(datagram));
    }
    return datagrams;
  }

 private:
  int descriptor_;
  int port_;
};

// The datagram a screen sends for command `code` with the given counters,
// ids and mode text (with its NUL).
inline std::vector<uint8_t> ExpectedScreenCommand(uint32_t counter, uint8_t code, uint32_t sessionId,
                                                  uint32_t remoteUserId, uint32_t receiverId,
                                                  const std::string& mode) {
  return SignallingDatagram(code, remoteUserId, receiverId, sessionId, counter, TextWithNul(mode));
}
