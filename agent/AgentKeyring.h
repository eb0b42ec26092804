#pragma once
// The receive gate's view of the agent: the peers' handshake ciphers, the
// contacts' call sessions, the monitored calls' sessions and where each peer
// is bound. Reads the agent's tables on the manager thread, which owns them.

#include <set>

#include "agent/ReceiveGate.h"
#include "common/net/DatagramSource.h"

class ClientCoreAgent;

class AgentKeyring : public ReceiveGate::Keyring {
 public:
  explicit AgentKeyring(ClientCoreAgent& agent) : agent_(agent) {}

  NetworkSession* PeerCipher(uint32_t peerId) override;
  NetworkSession* CallSession(uint32_t peerId, uint32_t sessionId) override;
  NetworkSession* MonitoredSession(uint32_t senderId, uint32_t receiverId, uint32_t sessionId) override;
  bool IsBound(uint32_t peerId) override;
  bool IsBoundAt(uint32_t peerId, const std::string& ip, uint16_t port) override;
  bool IsRelay(const std::string& ip, uint16_t port) override;
  std::string OwnTrafficKey() override;

  // Every endpoint that IsBoundAt or IsRelay names.
  std::set<DatagramSource> BoundSources();

 private:
  ClientCoreAgent& agent_;
};
