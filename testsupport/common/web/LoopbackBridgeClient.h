#pragma once
// For the tests of a loopback bridge: a base port whose whole sequence is
// free, ports held against a bridge, and raw requests to it.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/web/BrowserBridge.h"

// The port sequence that a bridge tries from `base`.
inline std::vector<uint16_t> PortSequence(uint16_t base) {
  std::vector<uint16_t> ports;
  unsigned port = base;
  for (int attempt = 0; attempt < CBrowserBridge::kPortAttempts; ++attempt) ports.push_back(port += attempt);
  return ports;
}

// A loopback listener on a fixed port; fd -1 when the port is taken.
class PortBlocker {
 public:
  explicit PortBlocker(uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 4) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~PortBlocker() {
    if (fd_ >= 0) close(fd_);
  }
  PortBlocker(PortBlocker&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  bool Holds() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// A base port whose whole sequence is free right now, in a high range that no
// fixed port of ours uses; 0 when none was found.
inline uint16_t FreeBase() {
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> bases(30000, 60000);
  for (int tries = 0; tries < 100; ++tries) {
    const auto base = static_cast<uint16_t>(bases(random));
    bool free = true;
    for (uint16_t port : PortSequence(base)) free = free && PortBlocker(port).Holds();
    if (free) return base;
  }
  return 0;
}

// Raw bytes to the port; everything that comes back until the bridge closes.
inline std::string RawExchange(uint16_t port, const std::string& request) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
    char chunk[1024];
    ssize_t count;
    while ((count = read(fd, chunk, sizeof chunk)) > 0) answer.append(chunk, static_cast<size_t>(count));
  }
  close(fd);
  return answer;
}
