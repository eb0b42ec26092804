#include "testsupport/RecordingUdpForwarder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr size_t kLargestDatagram = 65536;
constexpr int kPollMilliseconds = 20;

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A socket bound to loopback on a system-chosen port; -1 on failure.
int BoundSocket(uint16_t& port) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return -1;
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

void SendToLoopback(int fd, uint16_t port, const uint8_t* data, size_t size) {
  const sockaddr_in address = Loopback(port);
  sendto(fd, data, size, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

}  // namespace

RecordingUdpForwarder::RecordingUdpForwarder(uint16_t targetPort) : targetPort_(targetPort) {
  front_ = BoundSocket(port_);
  if (front_ < 0) {
    port_ = 0;
    return;
  }
  thread_ = std::thread(&RecordingUdpForwarder::Run, this);
}

RecordingUdpForwarder::~RecordingUdpForwarder() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  for (const auto& entry : outbound_) close(entry.second);
  if (front_ >= 0) close(front_);
}

std::vector<RecordingUdpForwarder::Datagram> RecordingUdpForwarder::Records() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return records_;
}

void RecordingUdpForwarder::Record(bool towardTarget, uint16_t clientPort, const uint8_t* data, size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  records_.push_back({towardTarget, clientPort, std::vector<uint8_t>(data, data + size)});
}

void RecordingUdpForwarder::Run() {
  while (!stop_) {
    std::vector<pollfd> fds{{front_, POLLIN, 0}};
    std::vector<uint16_t> clients{0};
    for (const auto& entry : outbound_) {
      fds.push_back({entry.second, POLLIN, 0});
      clients.push_back(entry.first);
    }
    if (poll(fds.data(), fds.size(), kPollMilliseconds) <= 0) continue;
    if (fds[0].revents & POLLIN) ForwardFromClient();
    for (size_t i = 1; i < fds.size(); ++i) {
      if (fds[i].revents & POLLIN) ForwardToClient(clients[i], fds[i].fd);
    }
  }
}

void RecordingUdpForwarder::ForwardFromClient() {
  std::vector<uint8_t> buffer(kLargestDatagram);
  sockaddr_in source{};
  socklen_t length = sizeof source;
  const ssize_t size = recvfrom(front_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&source), &length);
  if (size < 0) return;
  const uint16_t clientPort = ntohs(source.sin_port);
  auto entry = outbound_.find(clientPort);
  if (entry == outbound_.end()) {
    uint16_t unused = 0;
    const int fd = BoundSocket(unused);
    if (fd < 0) return;
    entry = outbound_.emplace(clientPort, fd).first;
  }
  Record(true, clientPort, buffer.data(), static_cast<size_t>(size));
  SendToLoopback(entry->second, targetPort_, buffer.data(), static_cast<size_t>(size));
}

void RecordingUdpForwarder::ForwardToClient(uint16_t clientPort, int outbound) {
  std::vector<uint8_t> buffer(kLargestDatagram);
  const ssize_t size = recv(outbound, buffer.data(), buffer.size(), 0);
  if (size < 0) return;
  Record(false, clientPort, buffer.data(), static_cast<size_t>(size));
  SendToLoopback(front_, clientPort, buffer.data(), static_cast<size_t>(size));
}

LoopbackUdpSocket::LoopbackUdpSocket() { socket_ = BoundSocket(port_); }

LoopbackUdpSocket::~LoopbackUdpSocket() {
  if (socket_ >= 0) close(socket_);
}

bool LoopbackUdpSocket::SendTo(uint16_t port, const std::vector<uint8_t>& bytes) const {
  const sockaddr_in address = Loopback(port);
  return sendto(socket_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&address),
                sizeof address) == static_cast<ssize_t>(bytes.size());
}

std::vector<uint8_t> LoopbackUdpSocket::Receive(int milliseconds) const {
  pollfd fd{socket_, POLLIN, 0};
  if (socket_ < 0 || poll(&fd, 1, milliseconds) <= 0) return {};
  std::vector<uint8_t> buffer(kLargestDatagram);
  const ssize_t size = recv(socket_, buffer.data(), buffer.size(), 0);
  buffer.resize(size > 0 ? static_cast<size_t>(size) : 0);
  return buffer;
}
