#pragma once
// For the datagram tests: a UDP socket bound to a loopback port that the
// system picks, closed at the end.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/net/SocketHelpers.h"

class LoopbackSocket {
 public:
  LoopbackSocket() : descriptor_(CreateUDPsocket(nullptr)), port_(SocketBind(descriptor_, "127.0.0.1", nullptr)) {}
  ~LoopbackSocket() { CloseSocket(descriptor_); }
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;
  int Descriptor() const { return descriptor_; }
  uint16_t Port() const { return static_cast<uint16_t>(port_); }

  void SendTo(const LoopbackSocket& to, const std::string& bytes) const {
    int error = 0;
    ASSERT_EQ(UDPsend(descriptor_, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "127.0.0.1",
                      to.Port(), &error, nullptr),
              static_cast<int>(bytes.size()));
  }
  // The next datagram within a second, or "(none)".
  std::string Receive() {
    if (SocketSelect(descriptor_, 1, nullptr) != 2) return "(none)";
    uint8_t buffer[2048];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    int error = 0;
    const int received = UDPreceive(descriptor_, buffer, sizeof buffer, &from, &length, &error);
    return received < 0 ? "(error)" : std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(received));
  }

 private:
  int descriptor_;
  int port_;
};
