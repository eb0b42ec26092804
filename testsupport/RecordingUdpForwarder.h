#pragma once
// A UDP forwarder on loopback that stands in front of one target port and
// records every datagram it passes, both ways. Each client address gets an
// outbound socket of its own, so the target sees one source per client and
// its answers find their way back, as through a NAT.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

class RecordingUdpForwarder {
 public:
  struct Datagram {
    bool towardTarget;    // client to target, else target's answer to the client
    uint16_t clientPort;  // the client's source port on loopback
    std::vector<uint8_t> bytes;
  };

  explicit RecordingUdpForwarder(uint16_t targetPort);
  ~RecordingUdpForwarder();
  RecordingUdpForwarder(const RecordingUdpForwarder&) = delete;
  RecordingUdpForwarder& operator=(const RecordingUdpForwarder&) = delete;

  // The port clients send to; 0 when no socket could be had.
  uint16_t Port() const { return port_; }
  std::vector<Datagram> Records() const;

 private:
  void Run();
  void ForwardFromClient();
  void ForwardToClient(uint16_t clientPort, int outbound);
  void Record(bool towardTarget, uint16_t clientPort, const uint8_t* data, size_t size);

  uint16_t targetPort_;
  int front_ = -1;
  uint16_t port_ = 0;
  std::map<uint16_t, int> outbound_;  // client port -> socket; the thread's own
  mutable std::mutex mutex_;
  std::vector<Datagram> records_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A socket on a loopback port that the system picks, for tests that send or
// receive single datagrams. Closed with the object.
class LoopbackUdpSocket {
 public:
  LoopbackUdpSocket();
  ~LoopbackUdpSocket();
  LoopbackUdpSocket(const LoopbackUdpSocket&) = delete;
  LoopbackUdpSocket& operator=(const LoopbackUdpSocket&) = delete;
  uint16_t Port() const { return port_; }
  bool SendTo(uint16_t port, const std::vector<uint8_t>& bytes) const;
  // The next datagram within `milliseconds`; empty when none came.
  std::vector<uint8_t> Receive(int milliseconds) const;

 private:
  int socket_ = -1;
  uint16_t port_ = 0;
};
